/*
 * Gives an app a web page as a view, keeping the page's settings and state here while a backend
 * made by the chosen engine does the loading, scripting, searching and capturing. create() builds
 * the view and its scroll view first and installs the backend last, so code that can run earlier
 * checks for a backend, while the forwarding operations count on one. Setters store the new value
 * before they tell the backend, whose change callbacks carry no value. Property changes go out
 * through notify(), under the names that keyPath() gives. Scrolling runs both ways, and a shared
 * flag keeps the page's own movement from being sent back to it.
 */
#include "platform/web/WebView.h"

#include "platform/ui/ContextMenuConfiguration.h"

#include "platform/foundation/ASCIIText.h"
#include "platform/foundation/PropertyList.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Window.h"
#include "platform/web/Navigation.h"
#include "platform/web/WebEngine.h"
#include "platform/web/WebViewBackend.h"

#include <algorithm>
#include <array>
#include <functional>

namespace platform {


// These strings are the keys under which addObserver() registers and notify() posts, so they must
// differ from one another. They are literals, so the returned view stays valid for the life of the
// program.
std::string_view keyPath(WebViewProperty property)
{
    switch (property) {
    case WebViewProperty::Loading:
        return "loading";
    case WebViewProperty::EstimatedProgress:
        return "estimatedProgress";
    case WebViewProperty::URL:
        return "URL";
    case WebViewProperty::Title:
        return "title";
    case WebViewProperty::ServerTrust:
        return "serverTrust";
    case WebViewProperty::CanGoBack:
        return "canGoBack";
    case WebViewProperty::CanGoForward:
        return "canGoForward";
    case WebViewProperty::HasOnlySecureContent:
        return "hasOnlySecureContent";
    case WebViewProperty::UnderPageBackgroundColor:
        return "underPageBackgroundColor";
    case WebViewProperty::FullscreenState:
        return "fullscreenState";
    }
    // Reached just for a value outside the enumerators. With no default case, a compiler can warn
    // when a new property lacks its string.
    return "";
}

namespace {

// The web view's scroll view tells the backend what the app does to it.
class WebViewScrollView final : public ScrollView {
public:
    // Runs while the web view is still being constructed, before the flag behind followsPage has
    // its initial value. It may therefore bind the references but not read through them.
    explicit WebViewScrollView(WebView& webView, const bool& followsPage)
        : m_webView(webView)
        , m_followsPage(followsPage)
    {
    }

private:
    void didScroll() override
    {
        // The flag is set while pageDidScroll() moves this view; passing that movement on would
        // make the page scroll in answer to its own report. The backend check covers the calls
        // create() makes on the scroll view before the backend exists.
        if (!m_followsPage && m_webView.hasBackend())
            m_webView.backend().scrollViewDidScroll();
    }
    // Not filtered by the flag, since pageDidScroll() sets the content size and offset but no zoom
    // scale.
    void didZoom() override
    {
        if (m_webView.hasBackend())
            m_webView.backend().zoomScaleDidChange();
    }

    WebView& m_webView;
    // A reference, not a copy, so each callback sees the flag's value at that moment.
    const bool& m_followsPage;
};

} // namespace

// Leaves m_backend null; create() fills it in once the object is complete and owned by a
// shared_ptr.
WebView::WebView(Rect frame, WebViewConfiguration configuration)
    : View(frame)
    , m_configuration(std::move(configuration))
    , m_scrollView(std::make_shared<WebViewScrollView>(*this, m_followsPageScroll))
    , m_findInteraction(std::make_unique<FindInteraction>(*this))
{
}

WebView::~WebView()
{
    // The backend may hold loads in flight; it goes first, while the view it reports to exists.
    m_backend.reset();
}

std::shared_ptr<WebView> WebView::create(Rect frame, WebViewConfiguration configuration, std::shared_ptr<WebEngine> engine)
{
    if (!engine)
        engine = WebEngine::defaultEngine();
    // The constructor is private, which rules out make_shared. The shared_ptr must exist before
    // the backend is made, so that an engine is handed a view that already has an owner.
    auto webView = std::shared_ptr<WebView>(new WebView(frame, std::move(configuration)));
    webView->m_scrollView->setFrame({ {}, frame.size });
    webView->m_scrollView->setContentSize(frame.size);
    webView->addSubview(webView->m_scrollView);
    // Comes last because the engine receives the whole view, with its scroll view sized and
    // attached.
    webView->m_backend = engine->makeBackend(*webView);
    return webView;
}

void WebView::pageDidScroll(Point offset, Size contentSize)
{
    // Raised around both calls, since a new content size may also move the offset. The scroll
    // view's callbacks have to run inside these setters for the flag to hold them back.
    m_followsPageScroll = true;
    m_scrollView->setContentSize(contentSize);
    m_scrollView->setContentOffset(offset);
    m_followsPageScroll = false;
}

FindInteraction* WebView::findInteraction()
{
    // The object exists from construction on, but it is handed out just while a backend says that
    // its engine steps through matches. Callers must handle null.
    return m_backend && m_backend->hasFindInteraction() ? m_findInteraction.get() : nullptr;
}

void WebView::pageEditingDidChange(bool isEditing)
{
    if (isEditing == m_isPageEditing)
        return;
    // Stored before the window check, so a view outside a window still knows its editing state and
    // the search for other editing pages can read it.
    m_isPageEditing = isEditing;
    auto* shownIn = window();
    if (!shownIn)
        return;
    if (isEditing) {
        // The page's field types now: a field of the window that had the focus gives it up.
        if (auto* current = shownIn->firstResponder(); current && current != this && !current->resignFirstResponder())
            return;
        shownIn->setFirstResponder(this);
        shownIn->showKeyboard(0);
        return;
    }
    // Twin panes: the focus may have gone to a field of the other page.
    std::function<bool(const View&)> anotherEdits = [&](const View& view) {
        auto* page = dynamic_cast<const WebView*>(&view);
        if (page && page != this && page->m_isPageEditing)
            return true;
        return std::ranges::any_of(view.subviews(), [&](auto& subview) { return anotherEdits(*subview); });
    };
    // With two pages side by side, the second may report its field before the first reports losing
    // its own. Hiding the keyboard then would take it from the page now being typed in.
    if (shownIn->keyboardFrame() && !anotherEdits(*shownIn))
        shownIn->hideKeyboard();
}

bool WebView::handlesURLScheme(std::string_view scheme)
{
    static constexpr std::array<std::string_view, 9> kSchemes { "about", "blob", "data", "file", "http", "https", "javascript", "ws", "wss" };
    // Lowercasing first makes the match ignore case: "HTTPS" becomes "https" and gives true, while
    // "myapp" is not in the list and gives false. The names in the table must therefore stay
    // lowercase.
    return std::ranges::find(kSchemes, asciiLowercased(scheme)) != kSchemes.end();
}

void WebView::setFrame(Rect frame)
{
    // The base class stores the frame first because placePage() reads it back through frame().
    View::setFrame(frame);
    placePage();
}

void WebView::setObscuredContentInsets(EdgeInsets insets)
{
    if (insets == m_obscuredContentInsets)
        return;
    m_obscuredContentInsets = insets;
    placePage();
    // The presenter places the engine's page anew.
    notifyChange(kViewChangeFrame);
}

void WebView::placePage()
{
    // The origin is zero because the scroll view is placed in this view's own coordinates. With a
    // 400 by 800 frame and insets of 50 at the top and 30 at the bottom, it starts at y 50 and is
    // 720 high.
    m_scrollView->setFrame(Rect { {}, frame().size }.inset(m_obscuredContentInsets));
    if (m_backend)
        m_backend->frameDidChange();
}

std::shared_ptr<Navigation> WebView::loadRequest(URLRequest request)
{
    // Like the other forwarding operations, this uses the backend unchecked, so it may be called
    // just on a view that create() has returned.
    return m_backend->loadRequest(std::move(request));
}

std::shared_ptr<Navigation> WebView::loadHTMLString(std::string html, std::optional<URL> baseURL)
{
    return m_backend->loadHTMLString(std::move(html), std::move(baseURL));
}

std::shared_ptr<Navigation> WebView::loadFileURL(URL fileURL, URL readAccessURL)
{
    return m_backend->loadFileURL(std::move(fileURL), std::move(readAccessURL));
}

std::shared_ptr<Navigation> WebView::reload()
{
    return m_backend->reload(false);
}

std::shared_ptr<Navigation> WebView::reloadFromOrigin()
{
    return m_backend->reload(true);
}

void WebView::stopLoading()
{
    m_backend->stopLoading();
}

std::shared_ptr<Navigation> WebView::goBack()
{
    auto item = m_backForwardList.backItem();
    // With no item behind the current one, the answer is null and the backend is not asked.
    // goForward() does the same in the other direction.
    return item ? m_backend->goToBackForwardListItem(*item) : nullptr;
}

std::shared_ptr<Navigation> WebView::goForward()
{
    auto item = m_backForwardList.forwardItem();
    return item ? m_backend->goToBackForwardListItem(*item) : nullptr;
}

std::shared_ptr<Navigation> WebView::goToBackForwardListItem(const BackForwardListItem& item)
{
    return m_backend->goToBackForwardListItem(item);
}

void WebView::setUnderPageBackgroundColor(std::optional<Color> color)
{
    // No comparison with the old value, so setting the same colour again notifies too. An empty
    // value makes the getter fall back to white.
    m_underPageBackgroundColor = std::move(color);
    notify(WebViewProperty::UnderPageBackgroundColor);
}

std::unique_ptr<ObserverToken> WebView::addObserver(WebViewProperty property, std::function<void(WebView&, WebViewProperty)> handler)
{
    // The handler is stored in the view's own notification center and captures the view as a plain
    // pointer, so the registration does not keep the view alive. The captured property lets one
    // handler serve several registrations.
    return m_observers.addObserver(std::string(keyPath(property)),
        [this, property, handler = std::move(handler)](const Notification&) { handler(*this, property); });
}

void WebView::notify(WebViewProperty property)
{
    m_observers.post(keyPath(property));
}

void WebView::evaluateJavaScript(std::string script, std::optional<FrameInfo> frame, ContentWorld world, JavaScriptCompletion completion)
{
    // Shares the backend's entry point with callAsyncJavaScript(): false marks a plain script,
    // which takes no arguments.
    m_backend->evaluateJavaScript(std::move(script), false, {}, std::move(frame), std::move(world), std::move(completion));
}

void WebView::callAsyncJavaScript(
    std::string functionBody, Dictionary arguments, std::optional<FrameInfo> frame, ContentWorld world, JavaScriptCompletion completion)
{
    m_backend->evaluateJavaScript(std::move(functionBody), true, std::move(arguments), std::move(frame), std::move(world), std::move(completion));
}

void WebView::takeSnapshot(SnapshotConfiguration configuration, std::function<void(Expected<std::shared_ptr<Image>>)> completion)
{
    m_backend->takeSnapshot(std::move(configuration), std::move(completion));
}

void WebView::print(Dictionary settings, std::shared_ptr<PrintPageRenderer> renderer,
    std::function<void(std::optional<Dictionary>)> finished)
{
    m_backend->print(std::move(settings), std::move(renderer), std::move(finished));
}

void WebView::requestContextMenu(ContextMenuElementInfo info, std::function<void(std::shared_ptr<Menu>)> shown)
{
    auto delegate = uiDelegate();
    if (!delegate) {
        // Without a delegate the caller is still answered, with a null menu, before this method
        // returns.
        if (shown)
            shown(nullptr);
        return;
    }
    // The delegate may answer later, so the callback holds the view weakly. If the view has gone
    // by then, `shown` still runs and gets null.
    std::weak_ptr<View> weak = sharedView();
    delegate->contextMenuConfigurationForElement(*this, info,
        [weak, shown = std::move(shown)](std::shared_ptr<ContextMenuConfiguration> configuration) {
            auto view = std::static_pointer_cast<WebView>(weak.lock());
            std::shared_ptr<Menu> menu;
            // A configuration with neither provider counts as no menu, and the delegate is not
            // told of a presentation. With a preview provider alone the delegate is told, yet the
            // menu stays null.
            if (view && configuration && (configuration->actionProvider || configuration->previewProvider)) {
                // Asked for again instead of being captured, because the delegate is held weakly
                // and may have changed or gone since the request.
                if (auto delegate = view->uiDelegate())
                    delegate->contextMenuWillPresent(*view);
                if (configuration->actionProvider)
                    menu = configuration->actionProvider({});
            }
            if (shown)
                shown(std::move(menu));
        });
}

void WebView::commitContextMenuPreview(const ContextMenuElementInfo& info)
{
    if (auto delegate = uiDelegate())
        delegate->contextMenuWillCommit(*this, info);
}

void WebView::createPDF(PDFConfiguration configuration, std::function<void(Expected<Data>)> completion)
{
    m_backend->createPDF(std::move(configuration), std::move(completion));
}

void WebView::createWebArchiveData(std::function<void(Expected<Data>)> completion)
{
    m_backend->createWebArchiveData(std::move(completion));
}

void WebView::find(std::string text, FindConfiguration configuration, std::function<void(FindResult)> completion)
{
    m_backend->find(std::move(text), configuration, std::move(completion));
}

void WebView::finishFind() { m_backend->finishFind(); }

void WebView::requestMediaPlaybackState(std::function<void(MediaPlaybackState)> completion)
{
    m_backend->requestMediaPlaybackState(std::move(completion));
}

void WebView::pauseAllMediaPlayback(std::function<void()> completion)
{
    // An empty function is replaced by one that does nothing, so the backend can call the
    // completion without testing it.
    m_backend->pauseAllMediaPlayback(completion ? std::move(completion) : [] { });
}

void WebView::setPageZoom(double zoom)
{
    m_pageZoom = zoom;
    if (m_backend)
        m_backend->pageZoomDidChange();
}

void WebView::updateConfiguration(const std::function<void(WebViewConfiguration&)>& change)
{
    // Edits the stored configuration in place; the backend is told once, after the whole change,
    // however many settings it touched.
    change(m_configuration);
    if (m_backend)
        m_backend->configurationDidChange();
}

void WebView::setCustomUserAgent(std::optional<std::string> userAgent)
{
    m_customUserAgent = std::move(userAgent);
    if (m_backend)
        m_backend->customUserAgentDidChange();
}

void WebView::setDragEnabled(bool enabled)
{
    if (enabled == m_isDragEnabled)
        return;
    m_isDragEnabled = enabled;
    if (m_backend)
        m_backend->dragEnabledDidChange();
}

std::string WebView::userAgent() const
{
    // The engine's own answer wins, then the custom string as it stands. The application name is
    // appended just to the built-in fallback, after a space, so "Example/1.0" ends up as its last
    // part.
    if (m_backend) {
        if (auto engineUserAgent = m_backend->engineUserAgent())
            return *engineUserAgent;
    }
    if (m_customUserAgent)
        return *m_customUserAgent;
    auto& applicationName = m_configuration.applicationNameForUserAgent();
    std::string engineUserAgent(kHeadlessEngineUserAgent);
    return applicationName.empty() ? engineUserAgent : engineUserAgent + " " + applicationName;
}

std::optional<Data> WebView::interactionState() const
{
    if (!m_backForwardList.currentItem())
        return std::nullopt;
    auto data = serializePropertyList(Value(m_backForwardList.stateDictionary()));
    return data ? std::optional(std::move(*data)) : std::nullopt;
}

std::optional<URL> WebView::setInteractionState(const Data& data, RestoredPage page)
{
    auto state = parsePropertyList(data);
    // The checks run in order and stop at the first failure, so the list is touched only once the
    // data has parsed as a dictionary.
    if (!state || !state->dictionary() || !m_backForwardList.restoreFromStateDictionary(*state->dictionary()))
        return std::nullopt;
    // The caller's load of the page adds its item again: kept, the item would be there twice.
    auto current = page == RestoredPage::loadedByCaller ? m_backForwardList.removeCurrentAndForwardItems()
                                                        : m_backForwardList.currentItem();
    // Must follow the trimming above, because the backend works from the list as it then stands.
    m_backend->restoreSessionState(page);
    return current ? std::optional(current->url()) : std::nullopt;
}

void WebView::startDownload(URLRequest request, std::function<void(std::shared_ptr<Download>)> completion)
{
    m_backend->startDownload(std::move(request), std::move(completion));
}

void WebView::resumeDownload(const Data& resumeData, std::function<void(std::shared_ptr<Download>)> completion)
{
    m_backend->resumeDownload(resumeData, std::move(completion));
}

} // namespace platform
