// The tab's one web view: its configuration (process pool, data store, proxy, schemes, message
// handlers, the app's page scripts), its creation, and the user's multi-finger gestures.

#include "browser/tab/BrowserTabView.h"

#include "browser/tab/BrowserTabController.h"
#include "browser/tab/TabProxy.h"
#include "ui/shell/TabServices.h"
#include "models/loading/ErrorURLSchemeHandler.h"
#include "models/loading/LoadingStores.h"
#include "models/loading/WebStorage.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileSystem.h"
#include "platform/net/URLSession.h"
#include "platform/net/URLSessionConfiguration.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ScrollView.h"
#include "platform/web/ProcessPool.h"
#include "platform/web/UserContentController.h"
#include "platform/web/UserScript.h"
#include "platform/web/WebViewConfiguration.h"
#include "platform/web/WebsiteDataStore.h"
#include "users/Settings.h"
#include "users/User.h"

namespace vu {

namespace {

    struct BundleScript {
        std::string_view name;
        // True keeps the script out of subframes.
        bool mainFrameOnly;
        // True runs the script among the page's own globals; false runs it in the app's separate
        // script world, which shares the document but not the variables.
        bool pageWorld;
    };

    // The app's page scripts, in the order they are added; every one runs at document start. The
    // find bar's "searchpage" goes into a page only when its engine cannot find by itself.
    constexpr BundleScript kBundleScripts[] = {
        { "contextualmenu", false, false },
        { "favicon", true, false },
        { "rssfeeds", true, false },
        { "procedualfilters", true, false },
        { "sourcecode", true, false },
        { "accesskey", true, false },
        { "savesearchengine", true, false },
        { "forms", false, false },
        { "links", true, false },
        { "mime", true, false },
        { "print", false, true },
        { "textmarker", false, false },
        { "hideelements", false, false },
        { "datadetectors", true, false },
    };

} // namespace

// A missing path and a failed read both give nullopt, while an empty file gives an empty string.
// The bytes are taken over without decoding.
std::optional<std::string> BrowserTabView::textOfFile(const std::optional<std::filesystem::path>& path)
{
    if (!path)
        return std::nullopt;
    auto data = platform::readFile(*path);
    if (!data)
        return std::nullopt;
    return std::string(data->begin(), data->end());
}

std::optional<std::string> BrowserTabView::scriptResource(std::string_view name)
{
    return platform::Bundle::main().textOfResource(name, "js");
}

// The configuration is moved into the web view at creation, so the stores, schemes, message
// handlers and scripts have to be in place before that. Delegates, observers, settings and
// gestures work on m_webView and therefore come after it.
void BrowserTabView::setupWebView(std::optional<platform::WebViewConfiguration> handedOver)
{
    auto* owner = user();
    platform::WebViewConfiguration configuration;
    if (handedOver) {
        // A window a page opened: the opener's pool and store, but nothing else of the opener's.
        configuration = std::move(*handedOver);
        // Without a controller of its own, the handler removal further down would act on the one
        // that came with the opener's configuration.
        configuration.setUserContentController(std::make_shared<platform::UserContentController>());
    } else if (m_isPrivate) {
        // Nothing a private tab stores outlives it or reaches another tab.
        configuration.setProcessPool(std::make_shared<platform::ProcessPool>());
        configuration.setWebsiteDataStore(platform::WebsiteDataStore::nonPersistentDataStore());
    } else {
        configuration.setProcessPool(platform::ProcessPool::shared());
        std::shared_ptr<platform::WebsiteDataStore> store;
        if (owner) {
            auto& storage = LoadingStores::shared().webStorage(*owner);
            storage.websiteDataStore();
            store = storage.dataStore();
        }
        // A tab without a user, or one whose storage yields no store, ends up on the default
        // store.
        configuration.setWebsiteDataStore(store ? store : platform::WebsiteDataStore::defaultDataStore());
    }

    // The proxies are set on the data store, not on the web view, so this has to follow the choice
    // of store above and also affects other web views that share the store.
    if (owner)
        configuration.websiteDataStore()->setProxyConfigurations(proxyConfigurations(owner->settings()));

    applyConfigurationSettings(configuration, std::nullopt);

    auto& services = TabServices::current();
    services.registerQuickstarterSchemes(configuration, owner);
    ErrorURLSchemeHandler::registerOn(configuration);
    // WebKit refuses a handler for a scheme it handles itself and a second handler for the same
    // scheme. A handed-over configuration may already carry one, hence both checks.
    if (!platform::WebView::handlesURLScheme("imagebrowser") && !configuration.urlSchemeHandler("imagebrowser"))
        services.registerImageBrowserScheme(configuration, owner);

    auto& contentController = *configuration.userContentController();
    contentController.removeAllScriptMessageHandlers();
    // Held weakly, so that the content controller, which the tab's own web view uses, does not
    // keep the tab alive.
    std::weak_ptr<platform::ScriptMessageHandler> handler = std::static_pointer_cast<BrowserTabView>(sharedView());
    (void)contentController.addScriptMessageHandler(
        handler, platform::ContentWorld::page(), std::string(kPageMessageHandler));
    (void)contentController.addScriptMessageHandler(
        handler, platform::ContentWorld::defaultClient(), std::string(kInternalMessageHandler));

    for (const auto& script : kBundleScripts) {
        addBundleScript(script.name, script.mainFrameOnly,
            script.pageWorld ? platform::ContentWorld::page() : platform::ContentWorld::defaultClient(), configuration);
    }
    if (owner && owner->type() == UserType::kiosk) {
        // Waits for the end of the document because document.body does not exist yet at document
        // start. It goes into subframes too, so the touch callout is off there as well.
        contentController.addUserScript(platform::UserScript("document.body.style.webkitTouchCallout='none'",
            platform::UserScriptInjectionTime::AtDocumentEnd, false, platform::ContentWorld::defaultClient()));
    }

    auto size = bounds().size;
    m_webView = platform::WebView::create({ 0, 0, size.width + 1, size.height + 1 }, std::move(configuration));
    m_webView->setTranslatesAutoresizingMaskIntoConstraints(false);
    m_webView->setClipsToBounds(false);
    m_webView->scrollView().setClipsToBounds(false);
    // The insets are kept in the tab, so a new web view starts with the ones already in force.
    m_webView->setObscuredContentInsets(m_obscuredInsets);
    auto self = std::static_pointer_cast<BrowserTabView>(sharedView());
    m_webView->scrollView().setScrollViewDelegate(this);
    m_webView->setDropInteractionDelegate(std::weak_ptr<platform::DropInteractionDelegate>(self));
    m_webView->setNavigationDelegate(std::weak_ptr<platform::NavigationDelegate>(self));
    m_webView->setUIDelegate(std::weak_ptr<platform::UIDelegate>(self));
    addSubview(m_webView);
    // Reset before the snapshot is shown, because this web view has not loaded anything yet.
    m_hasLoadedPage = false;
    showStoredSnapshot();

    applyWebViewSettings(*m_webView, std::nullopt);
    observeWebView();
    updateGestureRecognizers();
    m_webView->setAlpha(1);
}

// Built on first use and then kept. The proxies are read only at that moment, so a later change of
// the settings does not reach the session while m_urlSession is set.
platform::URLSession& BrowserTabView::urlSession()
{
    if (m_urlSession)
        return *m_urlSession;
    // An ephemeral session writes nothing to disk but would still hold cookies in memory, which is
    // why the private branch below turns them off as well.
    auto configuration = m_isPrivate ? platform::URLSessionConfiguration::ephemeral()
                                     : platform::URLSessionConfiguration::defaultConfiguration();
    if (m_isPrivate) {
        // What a private tab asks for on its own must not carry or keep cookies either.
        configuration.setHTTPCookieStorage(nullptr);
        configuration.setHTTPShouldSetCookies(false);
    }
    if (auto* owner = user())
        configuration.setProxyConfigurations(proxyConfigurations(owner->settings()));
    m_urlSession = platform::URLSession::create(std::move(configuration));
    return *m_urlSession;
}

// A script whose resource cannot be read is skipped without a report, so the web view is still set
// up and only that script is absent.
void BrowserTabView::addBundleScript(std::string_view name, bool mainFrameOnly, const platform::ContentWorld& world,
    platform::WebViewConfiguration& configuration)
{
    auto source = scriptResource(name);
    if (!source)
        return;
    configuration.userContentController()->addUserScript(platform::UserScript(
        std::move(*source), platform::UserScriptInjectionTime::AtDocumentStart, mainFrameOnly, world));
}

// Adds one observer per listed property on every call and removes none, so it belongs to the
// creation of a web view and must run once for each. The callbacks hold the tab weakly, as a
// strong reference would let the web view's observers keep alive the tab that owns the web view.
void BrowserTabView::observeWebView()
{
    using Property = platform::WebViewProperty;
    std::weak_ptr<BrowserTabView> weak = weakTab();
    for (auto property : { Property::Loading, Property::EstimatedProgress, Property::URL, Property::Title,
             Property::ServerTrust, Property::CanGoBack, Property::CanGoForward, Property::UnderPageBackgroundColor,
             Property::FullscreenState }) {
        m_webViewObservers.push_back(m_webView->addObserver(property, [weak](platform::WebView&, Property changed) {
            if (auto tab = weak.lock())
                tab->observeValue(changed);
        }));
    }
}

// MARK: - Gestures

void BrowserTabView::updateGestureRecognizers()
{
    auto* owner = user();
    if (!m_webView)
        return;
    // Shake is not in the list, as it is no touch gesture on the web view.
    constexpr GestureType kRecognizedKinds[] = { GestureType::tap, GestureType::swipeUp, GestureType::swipeDown,
        GestureType::swipeLeft, GestureType::swipeRight };
    // Brings the installed recognizers in line with the settings: five kinds with two, three or
    // four fingers make fifteen slots. A wanted slot that is empty gets a recognizer, an unwanted
    // one loses it, and the others stay untouched, so the method can be called again whenever the
    // settings change.
    for (auto kind : kRecognizedKinds) {
        for (int fingers = 2; fingers <= 4; ++fingers) {
            // One key per slot: a kind whose value is 1, with three fingers, gives "1-3".
            auto key = std::to_string(static_cast<int>(kind)) + "-" + std::to_string(fingers);
            std::optional<Settings::GestureAction> action;
            if (owner)
                action = owner->settings().gestureAction(fingers, kind);
            // Without a user there is no action, so every slot counts as unwanted and its
            // recognizer is taken off.
            bool wanted = action && action->command != ToolbarItemType::none;
            auto existing = m_customGestureRecognizers.find(key);
            if (!wanted) {
                if (existing != m_customGestureRecognizers.end()) {
                    // Has to come before the erase, since the recognizer is reached through the
                    // map entry.
                    m_webView->removeGestureRecognizer(*existing->second);
                    m_customGestureRecognizers.erase(existing);
                }
                continue;
            }
            // The callback captures the kind and the finger count but not the command, so a slot
            // whose command changed can keep its recognizer.
            if (existing != m_customGestureRecognizers.end())
                continue;
            std::weak_ptr<BrowserTabView> weak = weakTab();
            auto recognizerKind = kind == GestureType::tap ? platform::GestureRecognizer::Kind::Tap
                                                           : platform::GestureRecognizer::Kind::Swipe;
            auto recognizer = std::make_shared<platform::GestureRecognizer>(
                recognizerKind, [weak, kind, fingers](platform::GestureRecognizer&) {
                    if (auto tab = weak.lock())
                        kind == GestureType::tap ? tab->tapRecognized(fingers) : tab->swipeRecognized(fingers, kind);
                });
            recognizer->setNumberOfTouchesRequired(fingers);
            if (kind == GestureType::tap)
                recognizer->setNumberOfTapsRequired(1);
            else
                recognizer->setDirection(swipeDirection(kind));
            m_webView->addGestureRecognizer(recognizer);
            m_customGestureRecognizers.emplace(std::move(key), std::move(recognizer));
        }
    }
}

// Meant for swipes. Tap and shake are listed only to cover the enumeration and end at Right like
// swipeRight; with no default label, a compiler can point out a kind added later.
platform::GestureRecognizer::Direction BrowserTabView::swipeDirection(GestureType kind)
{
    using Direction = platform::GestureRecognizer::Direction;
    switch (kind) {
    case GestureType::swipeUp:
        return Direction::Up;
    case GestureType::swipeDown:
        return Direction::Down;
    case GestureType::swipeLeft:
        return Direction::Left;
    case GestureType::swipeRight:
    case GestureType::tap:
    case GestureType::shake:
        break;
    }
    return Direction::Right;
}

void BrowserTabView::reinstallPageMessageHandler()
{
    // Before the web view exists there is nothing to reinstall; setupWebView adds the handler
    // itself.
    auto* controller = m_webView ? m_webView->configuration().userContentController().get() : nullptr;
    if (!controller)
        return;
    // Removal comes first because WebKit does not accept two handlers of the same name in one
    // world. The internal handler in the app's world is left as it is.
    controller->removeScriptMessageHandler(kPageMessageHandler, platform::ContentWorld::page());
    (void)controller->addScriptMessageHandler(weakTab(), platform::ContentWorld::page(), std::string(kPageMessageHandler));
}

} // namespace vu
