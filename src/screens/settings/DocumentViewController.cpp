/*
 * Shows a web page or one of the app's HTML documents in a web view that fills the screen.
 * viewDidLoad builds the web view, and viewWillAppear then runs loadDocument, which either
 * requests the web address or reads the file, has completedDocument fill in the facts and loads
 * the result. A change of locale runs loadDocument again, while the start of a translation stores
 * a notice that the next resource document shows and uses up. Scripts in a resource document can
 * post dictionaries to the result handler, and mail links leave the web view for a composer or the
 * system.
 */
#include "screens/settings/DocumentViewController.h"

#include "foundation/storage/AppInformation.h"
#include "models/loading/BundleURLSchemeHandler.h"
#include "ui/shell/TabServices.h"
#include "foundation/locale/LocaleManager.h"
#include "foundation/locale/LocalizedString.h"
#include "foundation/text/TextDecoding.h"
#include "platform/foundation/ASCIIText.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileSystem.h"
#include "platform/net/URLRequest.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/KeyCommand.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/SplitViewController.h"
#include "platform/web/ScriptMessage.h"
#include "platform/web/UserContentController.h"
#include "platform/web/WebView.h"
#include "platform/web/WebViewConfiguration.h"
#include "platform/web/WebsiteDataStore.h"
#include "ui/editors/SettingsRows.h"
#include "ui/controls/IconURLSchemeHandler.h"
#include "ui/controls/ViewConstraints.h"
#include "ui/tables/TableViewController.h"
#include "ui/tables/ViewControllerPresentation.h"
#include "users/Settings.h"
#include "users/User.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace vu {

namespace {

// A line step is a fixed distance; a page step is a share of the visible height, so a tenth of the
// old page stays in view after it.
constexpr double kDocumentLineStep = 32;
constexpr double kDocumentPageFraction = 0.9;
constexpr auto kDocumentTitleDelay = std::chrono::milliseconds(100);
constexpr auto kDocumentWebAddressTimeout = std::chrono::seconds(60);

// Replaces in place and goes on searching behind the text just written. That matters where the
// replacement contains the occurrence, as with the notice, which writes the body tag back:
// searching from the same position would find it again without end. The occurrence must not be
// empty, since an empty one is found at any position and the loop would not stop.
void replaceEveryOccurrence(std::string& text, std::string_view occurrence, std::string_view replacement)
{
    for (auto position = text.find(occurrence); position != std::string::npos;
         position = text.find(occurrence, position + replacement.size()))
        text.replace(position, occurrence.size(), replacement);
}

// An id that begins with "http" but is no valid address gives nothing, and loadDocument then looks
// for it among the resource documents.
std::optional<platform::URL> documentWebAddress(const std::string& documentId)
{
    if (!documentId.starts_with("http"))
        return std::nullopt;
    return platform::URL::create(documentId, platform::URL::InvalidCharacters::Reject);
}

// A resource document's file as text in whatever encoding it was written; empty when unreadable.
std::string resourceDocumentText(const std::filesystem::path& path)
{
    auto bytes = platform::readFile(path);
    if (!bytes)
        return {};
    return decodeText(std::span<const std::uint8_t>(bytes->data(), bytes->size()), platform::TextEncoding::utf8())
        .value_or(std::string());
}

// Where the text's leading document type declaration ends; 0 without one.
std::size_t documentTypeEnd(std::string_view text)
{
    // Leading white space and the letter case do not matter. For "\n<!DOCTYPE html><html>" the
    // declaration starts at 1, its ">" is at 15 and the result is 16, the position of the html
    // tag. A declaration without a ">" counts as none, so the caller inserts at 0.
    auto start = text.find_first_not_of(" \t\r\n\f");
    if (start == std::string_view::npos || !platform::asciiLowercased(text.substr(start, 9)).starts_with("<!doctype"))
        return 0;
    auto end = text.find('>', start);
    return end == std::string_view::npos ? 0 : end + 1;
}

// Takes a factory instead of a handler, so that none is created for a scheme that is already
// served.
template <typename Setup> void registerDocumentSchemeHandler(platform::WebViewConfiguration& configuration, std::string_view scheme, Setup make)
{
    // A scheme that the configuration has a handler for, or that the engine loads itself, is left
    // as it is.
    if (configuration.urlSchemeHandler(scheme) || platform::WebView::handlesURLScheme(scheme))
        return;
    (void)configuration.setURLSchemeHandler(make(), scheme);
}

} // namespace

DocumentViewController::DocumentViewController(User* user, std::string documentId, ResultHandler resultHandler)
    : m_documentId(std::move(documentId))
    , m_user(user)
    , m_resultHandler(std::move(resultHandler))
{
}

// Drops the timer and both observers before it turns to the web view. The script message handlers
// go whether or not there is a result handler, unlike in viewWillDisappear.
DocumentViewController::~DocumentViewController()
{
    m_titleTimer.reset();
    m_localeObserver.reset();
    m_translationObserver.reset();
    if (m_webView)
        m_webView->configuration().userContentController()->removeAllScriptMessageHandlers();
}

void DocumentViewController::registerScreen()
{
    SettingsRows::registerScreen("DocumentViewController",
        [](const platform::Dictionary& row, const std::optional<std::string>&, const std::optional<std::string>&,
            TableViewController& from) -> std::shared_ptr<platform::ViewController> {
            // Also used when the row's parameter is there but is not a string.
            std::string documentId = "Help";
            if (auto* parameter = platform::find(row, "parameter"); parameter && parameter->string())
                documentId = *parameter->string();
            // Without a result handler the viewer installs no script message handler, so documents
            // opened from a settings row cannot report anything back.
            return std::make_shared<DocumentViewController>(from.user(), std::move(documentId), nullptr);
        });
}

// MARK: The document

DocumentViewController::DocumentFacts DocumentViewController::currentFacts()
{
    auto information = AppInformation::current();
    auto maker = information.makerFacts();
    // Stays empty when the bundle has no resource address; a "../" reference then loses its prefix
    // and resolves against the document's own folder.
    std::string bundleAddress;
    if (auto resources = platform::Bundle::main().resourceURL()) {
        bundleAddress = resources->absoluteString();
        // The "../" that this address replaces ends in a slash too, so without one here the last
        // folder and the file name would run together.
        if (!bundleAddress.ends_with('/'))
            bundleAddress += '/';
    }
    // A build without a year shows 2024. The text size is cut, not rounded: 17.6 becomes 17.
    return DocumentFacts {
        .version = information.shortVersionString(),
        .author = maker.author,
        .email = maker.email,
        .webAddress = maker.webAddress,
        .faqAddress = maker.faqAddress,
        .socialAddress = maker.socialAddress,
        .releaseYear = information.buildYear().value_or(2024),
        .bundleAddress = std::move(bundleAddress),
        .bodyPointSize = static_cast<int>(
            std::trunc(platform::Font::preferredFont(platform::Font::TextStyle::Body).pointSize)),
    };
}

// Works on the text alone, without a web view. The document has to match the searched strings
// exactly: references in double quotes, as in src="../a.png", a closing head tag in lower case for
// the size style, and a body tag without attributes for the notice. Whatever is not found is left
// out without an error.
std::string DocumentViewController::completedDocument(
    std::string text, const DocumentFacts& facts, const std::optional<std::string>& notice)
{
    // In this order: a later replacement may meet what an earlier one wrote, never the reverse.
    const std::pair<std::string_view, std::string> replacements[] = {
        { "%version%", facts.version },
        { "%author%", facts.author },
        { "%email%", facts.email },
        { "%webaddress%", facts.webAddress },
        { "%faqaddress%", facts.faqAddress },
        { "%facebookadress%", facts.socialAddress },
        { "%releaseyear%", std::to_string(facts.releaseYear) },
        { "=\"../", "=\"" + facts.bundleAddress },
        { "</head>", "<style>body { font-size: " + std::to_string(facts.bodyPointSize) + "px; }</style></head>" },
    };
    // The size style lands at the very end of the head, so it wins over rules of equal weight that
    // come earlier there.
    for (const auto& [occurrence, replacement] : replacements)
        replaceEveryOccurrence(text, occurrence, replacement);
    // Comes after the placeholders, so a notice that happens to contain one shows it as written.
    if (notice)
        replaceEveryOccurrence(text, "<body>", "<body><div class='info'>" + *notice + "</div>");
    // Before anything the document holds, so that no frame comes ahead of it; the parser puts it
    // into the document's head, where the engine takes a policy from.
    text.insert(documentTypeEnd(text), kFramePolicy);
    return text;
}

void DocumentViewController::loadDocument()
{
    // The web view is made in viewDidLoad, but the locale observer is registered a little earlier
    // and callers may come before either.
    if (!m_webView)
        return;
    // A web address is loaded as it is, without facts, notice or frame policy. A pending notice
    // stays stored, as this path does not touch it.
    if (auto address = documentWebAddress(m_documentId)) {
        platform::URLRequest request(*address);
        request.setTimeoutInterval(std::chrono::duration<double>(kDocumentWebAddressTimeout).count());
        m_webView->loadRequest(std::move(request));
        return;
    }
    // Without a user the lookup gets no user id.
    std::optional<std::string> userId = m_user ? std::optional(m_user->id()) : std::nullopt;
    auto file = LocaleManager::shared().localizedDocument(m_documentId, "html", userId, this, true);
    if (!file) {
        // Nothing to show: a pending notice waits for a document that exists.
        m_webView->loadHTMLString({}, std::nullopt);
        return;
    }
    // An unreadable file gives an empty text, which still gets the frame policy and shows as a
    // blank page.
    auto text = completedDocument(resourceDocumentText(*file), currentFacts(), m_infoMessage);
    // The notice is shown once: the next load, such as the one after the translation has arrived,
    // comes without it.
    m_infoMessage.reset();
    // The base address is the document's folder, so relative references find the files beside it.
    // It also gives the page a "file" address, which showsResourceDocument checks before script
    // messages are accepted.
    m_webView->loadHTMLString(std::move(text), platform::URL::fileURLWithPath(file->parent_path().string(), true));
}

// MARK: Notifications

void DocumentViewController::localeHasChanged(const platform::Notification& notification)
{
    const auto& object = notification.object;
    // A notification without an object concerns everyone. Otherwise its identifier must be this
    // viewer's user id, or, for a viewer without a user, there must be no identifier.
    bool concernsThisViewer = object.isNone() || (m_user ? object.identifier() && *object.identifier() == m_user->id()
                                                         : !object.identifier());
    if (concernsThisViewer)
        loadDocument();
}

void DocumentViewController::translationHasStarted(const platform::Notification&)
{
    // Only stored, not shown at once: loadDocument puts it into the document the next time it
    // runs.
    m_infoMessage = localizedString("TranslationInProgress");
}

// MARK: Keyboard

std::vector<std::shared_ptr<platform::KeyCommand>> DocumentViewController::keyCommands()
{
    struct ScrollCommand {
        std::string_view input;
        std::string_view title;
        int value;
    };
    // The values are the steps that scrollAction switches on, so a new entry here needs a case
    // there.
    static constexpr ScrollCommand kScrollCommands[] = {
        { platform::kKeyInputHome, "ScrollToTop", -3 },
        { platform::kKeyInputEnd, "ScrollToBottom", 3 },
        { platform::kKeyInputUpArrow, "ScrollLineUp", -1 },
        { platform::kKeyInputDownArrow, "ScrollLineDown", 1 },
        { platform::kKeyInputPageUp, "ScrollPageUp", -2 },
        { platform::kKeyInputPageDown, "ScrollPageDown", 2 },
    };
    // The scroll commands are added to those of the base class, which stay available.
    auto commands = KeyCommandViewController::keyCommands();
    for (const auto& scroll : kScrollCommands) {
        auto command = makeCommand(scroll.input, 0, localizedString(scroll.title), "scrollAction:",
            [this](platform::KeyCommand& command) { scrollAction(command); });
        // All six commands share one action, and this number is how scrollAction tells them apart.
        command->setPropertyList(platform::Value(static_cast<std::int64_t>(scroll.value)));
        commands.push_back(std::move(command));
    }
    return commands;
}

void DocumentViewController::scrollAction(const platform::KeyCommand& command)
{
    if (!m_webView)
        return;
    // A command without a whole number as its step scrolls nowhere.
    if (!command.propertyList().isInteger())
        return;
    auto step = command.propertyList().integerValue();
    auto& scroll = m_webView->scrollView();
    double y = scroll.contentOffset().y;
    // The largest offset that still fills the view: content of 1000 in a frame of 600 gives 400.
    double bottom = scroll.contentSize().height - scroll.frame().height();
    double h = scroll.frame().height();
    std::optional<double> target;
    // Steps down stop at the bottom and steps up at 0. With the offset at 100, a frame of 600 and
    // a bottom of 400, a line down goes to 132, a page down would reach 640 and stops at 400, and
    // a page up would reach -440 and stops at 0.
    switch (step) {
    case -3:
        target = 0;
        break;
    case 3:
        target = bottom;
        break;
    case -1:
        target = std::max(0.0, y - kDocumentLineStep);
        break;
    case 1:
        target = std::min(bottom, y + kDocumentLineStep);
        break;
    case -2:
        target = std::max(0.0, y - kDocumentPageFraction * h);
        break;
    case 2:
        target = std::min(bottom, y + kDocumentPageFraction * h);
        break;
    default:
        break;
    }
    // An unknown step has set no target and leaves the page where it is. The horizontal offset is
    // kept.
    if (target)
        scroll.setContentOffset({ scroll.contentOffset().x, *target }, true);
}

void DocumentViewController::searchAction()
{
    if (!m_webView)
        return;
    if (auto* find = m_webView->findInteraction())
        find->presentFindNavigator();
}

// MARK: Lifecycle

void DocumentViewController::viewDidLoad()
{
    KeyCommandViewController::viewDidLoad();
    view().setBackgroundColor(platform::Color::systemBackground());
    if (auto* split = splitViewController(); split && split->isCollapsed())
        addCloseButton(*this);

    // Has to be complete before the web view is made, since it is moved into it below. The data
    // store is not persistent, so cookies and other website data of a shown page are not kept on
    // disk.
    platform::WebViewConfiguration configuration;
    configuration.setWebsiteDataStore(platform::WebsiteDataStore::nonPersistentDataStore());
    registerDocumentSchemeHandler(configuration, IconURLSchemeHandler::kScheme,
        [] { return std::make_shared<IconURLSchemeHandler>(); });
    registerDocumentSchemeHandler(configuration, BundleURLSchemeHandler::kScheme,
        [] { return std::make_shared<BundleURLSchemeHandler>(); });

    // Weak, because the observers and the button are kept by the viewer or its navigation item: a
    // strong reference would keep the viewer alive through its own members. It is taken here and
    // not in the constructor, where no shared pointer owns the object yet.
    std::weak_ptr<platform::Responder> weakSelf = weak_from_this();
    // Turns a member function into an observer that does nothing once the viewer is gone. Both
    // handlers are virtual, and a call through a member pointer still reaches the override of a
    // derived class.
    auto observe = [weakSelf](void (DocumentViewController::*handler)(const platform::Notification&)) {
        return [weakSelf, handler](const platform::Notification& notification) {
            if (auto self = std::static_pointer_cast<DocumentViewController>(weakSelf.lock()))
                ((*self).*handler)(notification);
        };
    };
    auto& center = platform::NotificationCenter::defaultCenter();
    m_localeObserver = center.addObserver(std::string(LocaleManager::kLocaleHasChanged),
        observe(&DocumentViewController::localeHasChanged));
    m_translationObserver = center.addObserver(std::string(LocaleManager::kStartTranslation),
        observe(&DocumentViewController::translationHasStarted));

    m_webView = platform::WebView::create(view().bounds(), std::move(configuration));
    m_webView->setTranslatesAutoresizingMaskIntoConstraints(false);
    // The navigation delegate is a separate base class beside the view controller, so the shared
    // pointer needs a dynamic cast to reach it.
    m_webView->setNavigationDelegate(std::dynamic_pointer_cast<platform::NavigationDelegate>(shared_from_this()));
    m_webView->setBackgroundColor(platform::Color::clear());
    view().addSubview(m_webView);
    pinHorizontally(*m_webView, view(), false, 0);
    pinVertically(*m_webView, view(), false, 0);

    // A web view without a find interaction gets no search button, as searchAction would have
    // nothing to present.
    if (m_webView->findInteraction()) {
        navigationItem().setRightBarButtonItem(platform::BarButtonItem::make(std::nullopt,
            platform::Image::systemImage("magnifyingglass"), platform::BarButtonItem::Style::Plain, "searchAction:",
            [weakSelf](platform::BarButtonItem&) {
                if (auto self = std::static_pointer_cast<DocumentViewController>(weakSelf.lock()))
                    self->searchAction();
            }));
    }
}

void DocumentViewController::viewWillAppear(bool animated)
{
    KeyCommandViewController::viewWillAppear(animated);
    // Before the load, so that a script that runs while the document loads can already post its
    // message.
    if (m_resultHandler)
        installMessageHandler();
    // Runs on each appearance, not just the first, so returning to the viewer starts the document
    // afresh with the current facts and text size.
    loadDocument();
}

void DocumentViewController::viewWillDisappear(bool animated)
{
    KeyCommandViewController::viewWillDisappear(animated);
    // The content controller holds the handler; removing it lets the viewer go.
    if (m_resultHandler)
        removeMessageHandlers();
}

void DocumentViewController::installMessageHandler()
{
    if (!m_webView)
        return;
    auto& controller = *m_webView->configuration().userContentController();
    // The screen can appear many times with the same web view; clearing first keeps the name from
    // being added twice.
    controller.removeAllScriptMessageHandlers();
    (void)controller.addScriptMessageHandler(
        std::dynamic_pointer_cast<platform::ScriptMessageHandler>(shared_from_this()), platform::ContentWorld::page(),
        std::string(kMessageHandlerName));
}

void DocumentViewController::removeMessageHandlers()
{
    if (m_webView)
        m_webView->configuration().userContentController()->removeAllScriptMessageHandlers();
}

// MARK: Navigation

void DocumentViewController::decidePolicyForNavigationAction(platform::WebView&,
    const platform::NavigationAction& action, const platform::WebpagePreferences& preferences,
    platform::NavigationActionDecisionHandler decide)
{
    const auto& url = action.request.url();
    // Anything but a mail link loads in this same web view, links to other sites included. Each
    // path calls the decision handler exactly once, which the engine expects.
    if (url.scheme() != "mailto") {
        decide(platform::NavigationActionPolicy::Allow, preferences);
        return;
    }
    decide(platform::NavigationActionPolicy::Cancel, preferences);
    openMailLink(url);
}

// The app's composer is tried first unless the user's setting asks for the default mail app.
// Without a user the setting counts as off. When the composer does not take the address, the
// system opens it after all.
void DocumentViewController::openMailLink(const platform::URL& url)
{
    bool defaultMailApp = m_user && m_user->settings().boolForKey("sharingAlwaysDefaultMailApp", false);
    if (!defaultMailApp && TabServices::current().composeMailTo(url, this))
        return;
    platform::Application::shared().openURL(url.absoluteString());
}

void DocumentViewController::didFinishNavigation(platform::WebView&, platform::Navigation*)
{
    std::weak_ptr<platform::Responder> weakSelf = weak_from_this();
    // The title is read when the timer fires, not now, which gives the page a moment to set it. A
    // further navigation replaces the timer with its own.
    m_titleTimer = platform::RunLoop::main().scheduleTimer(kDocumentTitleDelay, [weakSelf] {
        auto self = std::static_pointer_cast<DocumentViewController>(weakSelf.lock());
        if (!self || !self->m_webView)
            return;
        // A page without a title leaves the one that the caller has set.
        if (const auto& title = self->m_webView->title(); title && !title->empty())
            self->setTitle(*title);
    });
}

// MARK: Script messages

bool DocumentViewController::showsResourceDocument() const
{
    // The address is that of the page shown now, not of the document first asked for, so it
    // changes as soon as a link leads elsewhere.
    const auto& url = m_webView ? m_webView->url() : std::nullopt;
    return url && (url->scheme() == "file" || url->scheme() == BundleURLSchemeHandler::kScheme);
}

void DocumentViewController::didReceiveScriptMessage(platform::UserContentController&, const platform::ScriptMessage& message)
{
    if (!m_resultHandler)
        return;
    // Only the app's own document speaks for the user: not a page a link led to, nor a frame
    // inside the document.
    if (!showsResourceDocument() || (message.frameInfo && !message.frameInfo->isMainFrame))
        return;
    // The handler takes dictionaries; a message with any other body, such as a plain string, is
    // dropped.
    if (const auto* body = message.body.dictionary())
        m_resultHandler(*body);
}

} // namespace vu
