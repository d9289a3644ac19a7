#include "platform/web/webkitgtk/WebKitGTKWebViewBackend.h"

#include "platform/net/HTTPURLResponse.h"
#include "platform/net/URLError.h"
#include "platform/runloop/RunLoop.h"
#include "platform/ui/ScrollView.h"
#include "platform/web/ContentRuleList.h"
#include "platform/web/Navigation.h"
#include "platform/web/NavigationAction.h"
#include "platform/web/NavigationDelegate.h"
#include "platform/web/NavigationError.h"
#include "platform/web/NavigationResponse.h"
#include "platform/web/ScriptMessage.h"
#include "platform/web/URLSchemeHandler.h"
#include "platform/web/URLSchemeTask.h"
#include "platform/web/UserContentController.h"
#include "platform/web/UserScript.h"
#include "platform/web/WebKitError.h"
#include "platform/web/WebsiteDataStore.h"
#include "platform/web/webkitgtk/GLibAsync.h"
#include "platform/foundation/backend/GLibPointers.h"
#include "platform/web/webkitgtk/WebKitGTKAuthentication.h"
#include "platform/web/webkitgtk/WebKitGTKBackendWorld.h"
#include "platform/web/webkitgtk/WebKitGTKCapture.h"
#include "platform/web/webkitgtk/WebKitGTKContentFilters.h"
#include "platform/web/webkitgtk/WebKitGTKConversions.h"
#include "platform/web/webkitgtk/WebKitGTKFindController.h"
#include "platform/web/webkitgtk/WebKitGTKFrameScripts.h"
#include "platform/web/webkitgtk/WebKitGTKEditingFocus.h"
#include "platform/web/webkitgtk/WebKitGTKFramePlacement.h"
#include "platform/web/webkitgtk/WebKitGTKNetworkSession.h"
#include "platform/web/webkitgtk/WebKitGTKSessionState.h"
#include "platform/web/webkitgtk/WebKitGTKUserContent.h"
#include "platform/web/webkitgtk/WebKitGTKPageSettings.h"
#include "platform/web/webkitgtk/WebKitGTKDragSwitch.h"
#include "platform/web/webkitgtk/WebKitGTKScrollSync.h"
#include "platform/web/webkitgtk/WebKitGTKUISignals.h"
#include "platform/web/webkitgtk/WebKitGTKViewDownloads.h"
#include "platform/web/webkitgtk/WebKitGTKPrinting.h"

#include <fmt/core.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <utility>

namespace platform {

struct WebKitGTKWebViewBackend::Engine {
    GObjectPtr<WebKitNetworkSession> session;
    GObjectPtr<WebKitUserContentManager> userContent;
    GObjectPtr<WebKitWebView> view;
    std::unique_ptr<WebKitGTKUserContent> scriptsAndHandlers;
    std::unique_ptr<WebKitGTKFramePlacement> framePlacement;
    std::unique_ptr<WebKitGTKScrollSync> scrollSync;
    std::unique_ptr<WebKitGTKEditingFocus> editingFocus;
    std::unique_ptr<WebKitGTKDragSwitch> dragSwitch;
};

// The zoom scale's limits: the engine's zoom level is the page zoom times the scale.
constexpr double kMinimumZoomScale = 0.5;
constexpr double kMaximumZoomScale = 3;

// The data key under which a WebKitWebView names its backend.
constexpr const char* kBackendKey = "vu-backend";

// Where the match the engine found (and selected) stands among the page's matches: the matches
// of the text in what the page shows before the selection. The text is read as the engine reads
// it: only what is shown, runs of white space as one space, without case unless asked. -1 when
// the page holds no selection to tell it by (a match in a frame of its own).
constexpr std::string_view kSelectedMatchIndexScript = R"(
    try {
        const selection = document.getSelection();
        if (!selection || !selection.rangeCount || !document.body)
            return -1;
        const start = selection.getRangeAt(0);
        const fold = (value) => (caseSensitive ? value : value.toLocaleLowerCase()).replace(/[\s\u00a0]+/g, ' ');
        const needle = fold(text);
        if (!needle)
            return -1;
        const shown = new Map();
        const isShown = (element) => {
            if (!shown.has(element))
                shown.set(element, element.getClientRects().length > 0 && getComputedStyle(element).visibility === 'visible');
            return shown.get(element);
        };
        let before = '';
        const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
        for (let node = walker.nextNode(); node; node = walker.nextNode()) {
            if (node === start.startContainer) {
                before += node.data.slice(0, start.startOffset);
                break;
            }
            if (start.comparePoint(node, 0) >= 0)
                break;
            if (node.parentElement && isShown(node.parentElement))
                before += node.data;
        }
        const read = fold(before);
        let count = 0;
        for (let at = read.indexOf(needle); at >= 0; at = read.indexOf(needle, at + needle.length))
            ++count;
        return count;
    } catch (error) {
        return -1;
    }
)";

// A load of a custom scheme: the handler's answer is gathered and handed to the engine whole.
// The engine never tells a handler that its request is no longer wanted, so the backend holds
// the loads under way, and their tasks, to stop them itself.
struct SchemeLoad {
    GObjectPtr<WebKitURISchemeRequest> request;
    std::shared_ptr<const URLResponse> response;
    Data body;
    std::shared_ptr<URLSchemeTask> task;
    std::weak_ptr<URLSchemeHandler> handler;
    bool finished { false };
};

void finishSchemeLoad(SchemeLoad& load, std::optional<Error> failure)
{
    if (std::exchange(load.finished, true))
        return;
    auto body = std::exchange(load.body, {});
    if (failure) {
        auto quark = g_quark_from_string(failure->domain.c_str());
        GErrorPtr error(g_error_new_literal(quark, failure->code, failure->message.c_str()));
        webkit_uri_scheme_request_finish_error(load.request.get(), error.get());
        return;
    }
    auto size = body.size();
    GBytesPtr bytes(g_bytes_new(body.data(), size));
    auto stream = GObjectPtr<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
    auto response = GObjectPtr<WebKitURISchemeResponse>::adopt(webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(size)));
    if (load.response) {
        if (const auto& mimeType = load.response->mimeType())
            webkit_uri_scheme_response_set_content_type(response.get(), mimeType->c_str());
        if (const auto* http = load.response->httpResponse())
            webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(http->statusCode()), nullptr);
    }
    webkit_uri_scheme_request_finish_with_response(load.request.get(), response.get());
}

struct WebKitGTKWebViewBackend::Signals {
    static WebKitGTKWebViewBackend* backend(gpointer data) { return static_cast<WebKitGTKWebViewBackend*>(data); }

    static gboolean decidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data)
    {
        auto& self = *backend(data);
        auto delegate = self.navigationDelegate();
        // A page's new window is put to the same policy first, as an action with no target frame.
        if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION || type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
            auto* webKitAction = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
            NavigationAction action { navigationType(webkit_navigation_action_get_navigation_type(webKitAction)),
                urlRequest(webkit_navigation_action_get_request(webKitAction)), std::nullopt, std::nullopt, false };
            action.isUserGesture = webkit_navigation_action_is_user_gesture(webKitAction);
            // The engine asks about a load the app replaced at once by another (a restored tab
            // given a new address) when both reached it before it started either. Let through,
            // the stale load races the newer one, which then starts but never reaches the
            // network; refused, it goes as the newer load would have replaced it anyway.
            if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && !webkit_navigation_action_is_redirect(webKitAction)
                && self.takeReplacedAppLoad(action.request.url())) {
                webkit_policy_decision_ignore(decision);
                return TRUE;
            }
            if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
                if (self.m_pendingNavigation && self.m_pendingNavigation->initialRequest().url() == action.request.url())
                    self.m_isPendingNavigationAsked = true;
                WebKitGTKFramePlacement::ViewState view { self.webView().url(), std::nullopt,
                    self.webView().isLoading() && !self.m_committed };
                if (self.m_pendingNavigation)
                    view.appLoadURL = self.m_pendingNavigation->initialRequest().url();
                self.m_engine->framePlacement->place(action, webkit_navigation_action_is_redirect(webKitAction), view);
            } else if (auto url = self.webView().url())
                action.sourceFrame = FrameInfo::mainFrame(*url);
            if (!delegate)
                return FALSE;
            auto held = GObjectPtr<WebKitPolicyDecision>::retain(decision);
            auto decided = std::make_shared<bool>(false);
            delegate->decidePolicyForNavigationAction(self.webView(), action, WebpagePreferences {},
                [held, decided, downloads = std::weak_ptr(self.m_downloads), weakBackend = self.weak_from_this(), action](
                    NavigationActionPolicy policy, WebpagePreferences) {
                    if (std::exchange(*decided, true))
                        return;
                    switch (policy) {
                    case NavigationActionPolicy::Allow:
                    case NavigationActionPolicy::AllowWithoutTryingAppLink:
                        if (auto viewDownloads = downloads.lock())
                            viewDownloads->navigationActionWasAllowed(action);
                        // The app puts the page's rule lists in place while it decides (a list
                        // subscribed since the last page): the page goes ahead once they are.
                        if (auto backend = lock(weakBackend))
                            backend->whenFiltersAreReadyToDecide([held] { webkit_policy_decision_use(held.get()); });
                        else
                            webkit_policy_decision_use(held.get());
                        break;
                    case NavigationActionPolicy::Download:
                        if (auto viewDownloads = downloads.lock())
                            viewDownloads->navigationActionWillBecomeDownload(action);
                        webkit_policy_decision_download(held.get());
                        break;
                    case NavigationActionPolicy::Cancel:
                        webkit_policy_decision_ignore(held.get());
                        break;
                    }
                });
            return TRUE;
        }
        if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
            auto* responseDecision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
            NavigationResponse response;
            response.response = urlResponse(webkit_response_policy_decision_get_response(responseDecision));
            response.isForMainFrame = webkit_response_policy_decision_is_main_frame_main_resource(responseDecision);
            response.canShowMIMEType = webkit_response_policy_decision_is_mime_type_supported(responseDecision);
            if (!delegate || !response.isForMainFrame)
                return FALSE;
            auto held = GObjectPtr<WebKitPolicyDecision>::retain(decision);
            auto decided = std::make_shared<bool>(false);
            delegate->decidePolicyForNavigationResponse(self.webView(), response,
                [held, decided, downloads = std::weak_ptr(self.m_downloads), response](NavigationResponsePolicy policy) {
                if (std::exchange(*decided, true))
                    return;
                switch (policy) {
                case NavigationResponsePolicy::Allow:
                    webkit_policy_decision_use(held.get());
                    break;
                case NavigationResponsePolicy::Download:
                    if (auto viewDownloads = downloads.lock())
                        viewDownloads->navigationResponseWillBecomeDownload(response);
                    webkit_policy_decision_download(held.get());
                    break;
                case NavigationResponsePolicy::Cancel:
                    webkit_policy_decision_ignore(held.get());
                    break;
                }
            });
            return TRUE;
        }
        return FALSE;
    }

    static void loadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data)
    {
        auto& self = *backend(data);
        auto delegate = self.navigationDelegate();
        self.finishPendingLoad();
        switch (event) {
        case WEBKIT_LOAD_STARTED:
            // Sized only once its page process runs: a view in no window given a size before
            // that draws no frame when later shown (with the engine's compositing on).
            self.m_pageProcessStarted = true;
            self.m_capture->fitOffscreenView(self.pageSize());
            self.m_startedAddress = URL::create(text(webkit_web_view_get_uri(view)));
            self.m_refusedAddress.reset();
            self.m_engine->framePlacement->forgetReports();
            self.m_navigation = std::exchange(self.m_pendingNavigation, nullptr);
            self.m_replacedAppLoads.clear();
            self.m_committed = false;
            self.setLoading(true);
            if (delegate)
                delegate->didStartProvisionalNavigation(self.webView(), self.m_navigation.get());
            break;
        case WEBKIT_LOAD_REDIRECTED:
            if (delegate)
                delegate->didReceiveServerRedirectForProvisionalNavigation(self.webView(), self.m_navigation.get());
            break;
        case WEBKIT_LOAD_COMMITTED:
            // The engine answers a web address on a port it refuses (one of other protocols)
            // with an empty page and tells of no failure: its end is told as one.
            if (auto& started = self.m_startedAddress; started && (started->scheme() == "http" || started->scheme() == "https")
                && text(webkit_web_view_get_uri(view)) == "about:blank") {
                self.m_refusedAddress = started;
                break;
            }
            self.m_committed = true;
            // The page that had a field with the focus is gone.
            self.webView().pageEditingDidChange(false);
            self.mirrorBackForwardList();
            if (delegate)
                delegate->didCommitNavigation(self.webView(), self.m_navigation.get());
            break;
        case WEBKIT_LOAD_FINISHED: {
            auto refused = std::exchange(self.m_refusedAddress, std::nullopt);
            // A failed load also ends with this event, after load-failed has told of it.
            bool succeeded = std::exchange(self.m_committed, false) && !std::exchange(self.m_failed, false);
            self.m_failed = false;
            self.m_pendingFinish = [&self, navigation = std::exchange(self.m_navigation, nullptr), succeeded] {
                self.setLoading(false);
                if (!succeeded)
                    return;
                self.setEstimatedProgress(1.0);
                if (auto delegate = self.navigationDelegate())
                    delegate->didFinishNavigation(self.webView(), navigation.get());
            };
            auto generation = ++self.m_finishGeneration;
            auto finish = [weakThis = self.weak_from_this(), generation](std::optional<std::string> title) {
                auto strongThis = lock(weakThis);
                if (!strongThis || strongThis->m_finishGeneration != generation)
                    return;
                if (title)
                    strongThis->updateTitle(*title);
                strongThis->finishPendingLoad();
            };
            if (!succeeded) {
                RunLoop::main().post([finish] { finish(std::nullopt); });
                // Told once the engine is done with its empty page: a load the delegate starts
                // from inside this event leaves the engine's next failure untold.
                if (refused)
                    self.reportRefusedPort(*refused, generation);
                break;
            }
            // The engine tells of the page's title only after this event; the page has it,
            // so read it from there to report it before the load ends.
            self.readDocumentTitle(std::move(finish));
            break;
        }
        }
    }

    static gboolean loadFailed(WebKitWebView*, WebKitLoadEvent event, gchar* failingURI, GError* error, gpointer data)
    {
        auto& self = *backend(data);
        self.finishPendingLoad();
        auto delegate = self.navigationDelegate();
        NavigationError failure { navigationError(error), URL::create(text(failingURI)) };
        bool provisional = event != WEBKIT_LOAD_COMMITTED && !self.m_committed;
        // The engine's network side sometimes cancels a new connection's load by itself, on a
        // busy machine (a stop of the app's or the person's is the engine's own "cancelled", not
        // the system's): the page the person asked for shows "Operation was cancelled" instead.
        // The app's own address load starts again, once; the engine's finish event ends the
        // cancelled one meanwhile.
        auto& navigation = self.m_navigation;
        if (provisional && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED) && navigation && failure.failingURL
            && navigation->initialRequest().httpMethod() == "GET"
            && navigation->initialRequest().url() == *failure.failingURL
            && std::exchange(self.m_navigationLoadedAgain, navigation->identifier()) != navigation->identifier()) {
            RunLoop::main().post([weakBackend = self.weak_from_this(), navigation, url = *failure.failingURL] {
                if (auto backend = lock(weakBackend))
                    backend->loadAgain(navigation, url);
            });
            return TRUE;
        }
        self.m_committed = false;
        self.m_failed = true;
        // The load is over when its failure is told, as with every engine; the finish event
        // that follows changes nothing more.
        self.setLoading(false);
        if (delegate) {
            if (provisional)
                delegate->didFailProvisionalNavigation(self.webView(), self.m_navigation.get(), failure);
            else
                delegate->didFailNavigation(self.webView(), self.m_navigation.get(), failure);
        }
        // The engine's own error page is not ours to show.
        return TRUE;
    }

    static void titleChanged(WebKitWebView* view, GParamSpec*, gpointer data)
    {
        backend(data)->updateTitle(text(webkit_web_view_get_title(view)));
    }

    // The engine takes schemes per web context, for all its views; a request goes to the handler
    // of its own view's configuration.
    static void startSchemeRequest(WebKitURISchemeRequest* request, gpointer)
    {
        auto* view = webkit_uri_scheme_request_get_web_view(request);
        auto* backend = view ? static_cast<WebKitGTKWebViewBackend*>(g_object_get_data(G_OBJECT(view), kBackendKey)) : nullptr;
        std::shared_ptr<URLSchemeHandler> handler;
        auto url = URL::create(text(webkit_uri_scheme_request_get_uri(request)));
        if (backend && url)
            handler = backend->webView().configuration().urlSchemeHandler(url->scheme().value_or(""));
        if (!handler) {
            GErrorPtr error(g_error_new_literal(WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL, "No handler for this scheme"));
            webkit_uri_scheme_request_finish_error(request, error.get());
            return;
        }
        URLRequest urlRequest(*url);
        if (const char* method = webkit_uri_scheme_request_get_http_method(request))
            urlRequest.setHTTPMethod(method);
        // The page the request belongs to: a handler may obey only its own pages.
        if (const char* page = webkit_web_view_get_uri(view); page && *page)
            urlRequest.setMainDocumentURL(URL::create(page));
        auto load = std::make_shared<SchemeLoad>();
        load->request = GObjectPtr<WebKitURISchemeRequest>::retain(request);
        load->handler = handler;
        std::weak_ptr<SchemeLoad> weakLoad = load;
        URLSchemeTask::Client client {
            [weakLoad](std::shared_ptr<const URLResponse> response) {
                if (auto load = weakLoad.lock())
                    load->response = std::move(response);
            },
            [weakLoad](Data data) {
                if (auto load = weakLoad.lock())
                    load->body.insert(load->body.end(), data.begin(), data.end());
            },
            [weakLoad](std::optional<Error> failure) {
                if (auto load = weakLoad.lock())
                    finishSchemeLoad(*load, std::move(failure));
            },
        };
        load->task = std::make_shared<URLSchemeTask>(std::move(urlRequest), std::move(client));
        std::erase_if(backend->m_schemeLoads, [](const auto& pending) { return pending->finished; });
        backend->m_schemeLoads.push_back(load);
        handler->startURLSchemeTask(backend->webView(), load->task);
    }

    static void uriChanged(WebKitWebView* view, GParamSpec*, gpointer data)
    {
        const char* uri = webkit_web_view_get_uri(view);
        backend(data)->setURL(uri && *uri ? URL::create(uri) : std::nullopt);
    }

    static void progressChanged(WebKitWebView* view, GParamSpec*, gpointer data)
    {
        backend(data)->setEstimatedProgress(webkit_web_view_get_estimated_load_progress(view));
    }

};

// A context takes each scheme once, for all its views and for good; it keeps the set of those
// it took.
static void registerScheme(WebKitWebContext* context, const std::string& scheme, bool isLocal)
{
    constexpr const char* kRegisteredKey = "vu-registered-schemes";
    auto* registered = static_cast<std::set<std::string>*>(g_object_get_data(G_OBJECT(context), kRegisteredKey));
    if (!registered) {
        registered = new std::set<std::string>;
        g_object_set_data_full(G_OBJECT(context), kRegisteredKey, registered,
            [](gpointer data) { delete static_cast<std::set<std::string>*>(data); });
    }
    if (!registered->insert(scheme).second)
        return;
    webkit_web_context_register_uri_scheme(context, scheme.c_str(), WebKitGTKWebViewBackend::Signals::startSchemeRequest, nullptr, nullptr);
    // The engine then refuses pages of other schemes that load or link it.
    if (isLocal)
        webkit_security_manager_register_uri_scheme_as_local(webkit_web_context_get_security_manager(context), scheme.c_str());
}

WebKitGTKWebViewBackend::WebKitGTKWebViewBackend(WebView& webView, WebKitWebContext* context)
    : WebViewBackend(webView)
    , m_engine(std::make_unique<Engine>())
{
    m_engine->session = networkSession(webView.configuration().websiteDataStore());
    // Before the view exists: pages load the scheme's subresources too, not only its pages.
    for (const auto& scheme : webView.configuration().urlSchemesWithHandlers())
        registerScheme(context, scheme, webView.configuration().isLocalURLScheme(scheme));
    m_engine->userContent = GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
    m_engine->scriptsAndHandlers = std::make_unique<WebKitGTKUserContent>(webView, m_engine->userContent);
    m_engine->framePlacement = std::make_unique<WebKitGTKFramePlacement>(m_engine->userContent.get());
    m_engine->scrollSync = std::make_unique<WebKitGTKScrollSync>(m_engine->userContent.get(), [this](Point offset, Size size) {
        double zoom = webkit_web_view_get_zoom_level(m_engine->view.get());
        this->webView().pageDidScroll({ offset.x * zoom, offset.y * zoom }, { size.width * zoom, size.height * zoom });
    });
    m_engine->editingFocus = std::make_unique<WebKitGTKEditingFocus>(
        m_engine->userContent.get(), [this](bool isEditing) { this->webView().pageEditingDidChange(isEditing); });
    m_engine->dragSwitch = std::make_unique<WebKitGTKDragSwitch>(m_engine->userContent.get());
    webView.scrollView().setMinimumZoomScale(kMinimumZoomScale);
    webView.scrollView().setMaximumZoomScale(kMaximumZoomScale);
    auto* opener = WebKitGTKUISignals::takeOpenerOfNewWindow();
    m_sharesWebProcess = opener != nullptr;
    // A window the page opened lives in its opener's web process and network session.
    auto* view = opener ? g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", opener, "user-content-manager", m_engine->userContent.get(), nullptr)
                        : g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "network-session", m_engine->session.get(),
                              "user-content-manager", m_engine->userContent.get(), nullptr);
    if (opener)
        m_engine->session = GObjectPtr<WebKitNetworkSession>::retain(webkit_web_view_get_network_session(WEBKIT_WEB_VIEW(view)));
    m_engine->view = GObjectPtr<WebKitWebView>::adopt(WEBKIT_WEB_VIEW(g_object_ref_sink(view)));
    g_object_set_data(G_OBJECT(view), kBackendKey, this);
    m_engine->dragSwitch->setEnabled(m_engine->view.get(), webView.isDragEnabled());
    m_capture = std::make_unique<WebKitGTKCapture>(m_engine->view.get());
    m_findController = std::make_unique<WebKitGTKFindController>(m_engine->view.get());
    applyPreferences(m_engine->view.get(), webView.configuration());
    // Pages may ask for the camera and microphone; each request reaches the UI delegate, which
    // asks the person (the engine grants nothing by itself).
    webkit_settings_set_enable_media_stream(webkit_web_view_get_settings(m_engine->view.get()), TRUE);
    applyUserAgent(m_engine->view.get(), webView.customUserAgent(), webView.configuration().applicationNameForUserAgent());
    m_downloads = std::make_shared<WebKitGTKViewDownloads>(
        webView, m_engine->view.get(), m_engine->session, [this](std::optional<URL> url) { setURL(std::move(url)); });

    auto* object = m_engine->view.get();
    // First, so that the page's trust is set before the commit is told.
    m_authentication = std::make_unique<WebKitGTKAuthentication>(*this);
    WebKitGTKUISignals::connect(*this);
    g_signal_connect(object, "decide-policy", G_CALLBACK(Signals::decidePolicy), this);
    g_signal_connect(object, "load-changed", G_CALLBACK(Signals::loadChanged), this);
    g_signal_connect(object, "load-failed", G_CALLBACK(Signals::loadFailed), this);
    g_signal_connect(object, "notify::title", G_CALLBACK(Signals::titleChanged), this);
    g_signal_connect(object, "notify::uri", G_CALLBACK(Signals::uriChanged), this);
    g_signal_connect(object, "notify::estimated-progress", G_CALLBACK(Signals::progressChanged), this);
}

WebKitGTKWebViewBackend::~WebKitGTKWebViewBackend()
{
    auto* view = m_engine->view.get();
    g_object_set_data(G_OBJECT(view), kBackendKey, nullptr);
    g_signal_handlers_disconnect_by_data(view, this);
    stopSchemeLoads();
    webkit_web_view_stop_loading(view);
    // Ends the web process's page now rather than when the last reference goes; not when
    // another view's page lives in the same process.
    if (!m_sharesWebProcess)
        webkit_web_view_terminate_web_process(view);
}

std::uint64_t WebKitGTKWebViewBackend::scriptDialogDidOpen()
{
    ++m_openScriptDialogs;
    return m_dialogPage;
}

void WebKitGTKWebViewBackend::scriptDialogDidClose(std::uint64_t page)
{
    if (page == m_dialogPage)
        --m_openScriptDialogs;
}

// A page in a script dialog runs no load until its script returns, and a page that asks again
// and again never returns: a load asked for meanwhile ends the page's process, so that the load
// starts in a new one.
void WebKitGTKWebViewBackend::endPageHeldInDialog()
{
    if (m_openScriptDialogs == 0)
        return;
    m_openScriptDialogs = 0;
    ++m_dialogPage;
    webkit_web_view_terminate_web_process(m_engine->view.get());
}

std::shared_ptr<Navigation> WebKitGTKWebViewBackend::startNavigation(URLRequest request)
{
    endPageHeldInDialog();
    finishPendingLoad();
    // A load the engine asked about is not asked about again (a rewrite back to an earlier
    // address is a new load), and a load of the same address replaces nothing the engine could
    // tell apart from it.
    if (m_pendingNavigation && !m_isPendingNavigationAsked && m_pendingNavigation->initialRequest().url() != request.url())
        m_replacedAppLoads.push_back(m_pendingNavigation->initialRequest().url());
    m_isPendingNavigationAsked = false;
    m_pendingNavigation = std::make_shared<Navigation>(m_nextNavigationIdentifier++, std::move(request));
    return m_pendingNavigation;
}

bool WebKitGTKWebViewBackend::takeReplacedAppLoad(const URL& url)
{
    auto replaced = std::ranges::find(m_replacedAppLoads, url);
    if (replaced == m_replacedAppLoads.end())
        return false;
    m_replacedAppLoads.erase(replaced);
    return true;
}

void WebKitGTKWebViewBackend::whenFiltersAreReady(std::function<void()> load)
{
    syncContentFilters();
    if (m_pendingFilterCount == 0) {
        load();
        return;
    }
    // Only the newest load matters, as the engine would replace the earlier ones.
    m_waitingLoad = std::move(load);
}

void WebKitGTKWebViewBackend::whenFiltersAreReadyToDecide(std::function<void()> answer)
{
    syncContentFilters();
    if (m_pendingFilterCount == 0) {
        answer();
        return;
    }
    // Every decision is answered, in order: the engine holds its navigation until it is.
    m_waitingDecisions.push_back(std::move(answer));
}

// The configuration's rule lists as they are now, compiled by the engine's own filter store
// from the same JSON. Loads wait until every list is in place, so that none runs unfiltered.
void WebKitGTKWebViewBackend::syncContentFilters()
{
    auto controller = webView().configuration().userContentController();
    std::vector<std::shared_ptr<const ContentRuleList>> lists;
    if (controller)
        lists = controller->contentRuleLists();
    for (const auto& installed : m_installedRuleLists) {
        if (std::ranges::find(lists, installed) != lists.end())
            continue;
        auto added = m_addedFilters.find(installed.get());
        if (added == m_addedFilters.end())
            continue;
        for (auto& identifier : added->second)
            webkit_user_content_manager_remove_filter_by_id(m_engine->userContent.get(), identifier.c_str());
        m_addedFilters.erase(added);
    }
    std::vector<std::shared_ptr<const ContentRuleList>> added;
    for (const auto& list : lists) {
        if (std::ranges::find(m_installedRuleLists, list) == m_installedRuleLists.end())
            added.push_back(list);
    }
    m_installedRuleLists = std::move(lists);
    if (added.empty())
        return;
    // A store's lists have their compiled form beside them; a list made elsewhere (a test's) in
    // the data store's folder.
    auto store = webView().configuration().websiteDataStore();
    auto fallbackFolder = store && store->isPersistent()
        ? *store->folder() / "WebKitGTK" / "ContentFilters"
        : std::filesystem::path(g_get_user_cache_dir()) / "vureduvaraz" / "ContentFilters";
    for (const auto& list : added) {
        ++m_pendingFilterCount;
        auto folder = list->storeFolder() ? *list->storeFolder() / kContentFilterFolderName : fallbackFolder;
        compiledContentFilter(list, folder, nullptr,
            [weakThis = weak_from_this(), manager = m_engine->userContent, key = list.get()](
                const ContentFilters& filters, const std::string&) {
                auto backend = lock(weakThis);
                if (!backend)
                    return;
                // A list taken off the view while the engine compiled it stays off.
                if (std::ranges::any_of(backend->m_installedRuleLists, [&](auto& installed) { return installed.get() == key; })) {
                    auto& identifiers = backend->m_addedFilters[key];
                    for (auto& filter : filters) {
                        webkit_user_content_manager_add_filter(manager.get(), filter.get());
                        identifiers.emplace_back(text(webkit_user_content_filter_get_identifier(filter.get())));
                    }
                }
                backend->filterDidCompile();
            });
    }
}

void WebKitGTKWebViewBackend::filterDidCompile()
{
    if (m_pendingFilterCount == 0 || --m_pendingFilterCount > 0)
        return;
    for (auto& answer : std::exchange(m_waitingDecisions, {}))
        answer();
    if (auto load = std::exchange(m_waitingLoad, nullptr))
        load();
}

std::shared_ptr<Navigation> WebKitGTKWebViewBackend::loadRequest(URLRequest request)
{
    auto navigation = startNavigation(request);
    GObjectPtr<WebKitURIRequest> webKitRequest = GObjectPtr<WebKitURIRequest>::adopt(webkit_uri_request_new(request.url().absoluteString().c_str()));
    if (auto* headers = webkit_uri_request_get_http_headers(webKitRequest.get())) {
        for (const auto& [name, value] : request.allHTTPHeaderFields().fields())
            soup_message_headers_append(headers, name.c_str(), value.c_str());
    }
    whenFiltersAreReady([view = m_engine->view, webKitRequest] { webkit_web_view_load_request(view.get(), webKitRequest.get()); });
    return navigation;
}

std::shared_ptr<Navigation> WebKitGTKWebViewBackend::loadHTMLString(std::string html, std::optional<URL> baseURL)
{
    auto url = baseURL.value_or(URL::create("about:blank").value());
    auto navigation = startNavigation(URLRequest(url));
    whenFiltersAreReady([view = m_engine->view, html = std::move(html), baseURL] {
        webkit_web_view_load_html(view.get(), html.c_str(), baseURL ? baseURL->absoluteString().c_str() : nullptr);
    });
    return navigation;
}

std::shared_ptr<Navigation> WebKitGTKWebViewBackend::loadFileURL(URL fileURL, URL)
{
    auto navigation = startNavigation(URLRequest(fileURL));
    whenFiltersAreReady([view = m_engine->view, fileURL] { webkit_web_view_load_uri(view.get(), fileURL.absoluteString().c_str()); });
    return navigation;
}

std::shared_ptr<Navigation> WebKitGTKWebViewBackend::reload(bool fromOrigin)
{
    auto url = webView().url();
    if (!url)
        return nullptr;
    auto navigation = startNavigation(URLRequest(*url));
    if (fromOrigin)
        webkit_web_view_reload_bypass_cache(m_engine->view.get());
    else
        webkit_web_view_reload(m_engine->view.get());
    return navigation;
}

void WebKitGTKWebViewBackend::updateTitle(std::string title)
{
    if (auto item = backForwardList().currentItem())
        item->setTitle(title);
    setTitle(std::move(title));
}

void WebKitGTKWebViewBackend::readDocumentTitle(std::function<void(std::optional<std::string>)> completion)
{
    // In the backend's world, where the page's scripts cannot change what document.title reads,
    // and which the page has already: a world of its own would cost every page another global object.
    static constexpr std::string_view kScript = "document.title";
    static const std::string kWorld(kBackendWorldName);
    webkit_web_view_evaluate_javascript(m_engine->view.get(), kScript.data(), static_cast<gssize>(kScript.size()), kWorld.c_str(), nullptr,
        nullptr, continueWith, callbackData([completion = std::move(completion)](GObject* source, GAsyncResult* result) {
            GError* rawError = nullptr;
            auto value = GObjectPtr<JSCValue>::adopt(webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &rawError));
            GErrorPtr error(rawError);
            std::optional<std::string> title;
            if (value && jsc_value_is_string(value.get())) {
                GCharPtr string(jsc_value_to_string(value.get()));
                title = text(string.get());
            }
            completion(std::move(title));
        }));
}

void WebKitGTKWebViewBackend::reportRefusedPort(const URL& address, std::uint64_t generation)
{
    RunLoop::main().post([weakThis = weak_from_this(), address, generation] {
        auto strongThis = lock(weakThis);
        // Nothing when another load has begun meanwhile.
        if (!strongThis || strongThis->m_finishGeneration != generation || strongThis->webView().isLoading())
            return;
        if (auto delegate = strongThis->navigationDelegate())
            delegate->didFailProvisionalNavigation(
                strongThis->webView(), nullptr, { makeWebKitError(WebKitErrorCode::CannotUseRestrictedPort), address });
    });
}

void WebKitGTKWebViewBackend::finishPendingLoad()
{
    if (auto finish = std::exchange(m_pendingFinish, nullptr))
        finish();
}

void WebKitGTKWebViewBackend::loadAgain(std::shared_ptr<Navigation> navigation, const URL& url)
{
    finishPendingLoad();
    if (m_pendingNavigation || m_navigation)
        return;
    m_pendingNavigation = std::move(navigation);
    webkit_web_view_load_uri(engineView(), url.absoluteString().c_str());
}

WebKitWebView* WebKitGTKWebViewBackend::engineView() const { return m_engine->view.get(); }

void WebKitGTKWebViewBackend::stopLoading()
{
    stopSchemeLoads();
    webkit_web_view_stop_loading(m_engine->view.get());
}

void WebKitGTKWebViewBackend::stopSchemeLoads()
{
    for (const auto& load : std::exchange(m_schemeLoads, {})) {
        if (load->finished)
            continue;
        load->task->stop();
        if (auto handler = load->handler.lock())
            handler->stopURLSchemeTask(webView(), *load->task);
        load->finished = true;
        GErrorPtr error(g_error_new_literal(WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED, "The load was stopped"));
        webkit_uri_scheme_request_finish_error(load->request.get(), error.get());
    }
}

std::shared_ptr<Navigation> WebKitGTKWebViewBackend::goToBackForwardListItem(const BackForwardListItem& item)
{
    // Our list mirrors the engine's, so an item's offset from the current one names the same
    // page in both.
    auto& list = backForwardList();
    auto current = list.currentItem();
    int offset = 0;
    auto back = list.backList();
    auto forward = list.forwardList();
    bool found = current.get() == &item;
    for (std::size_t index = 0; !found && index < back.size(); ++index) {
        if (back[index].get() == &item) {
            offset = -static_cast<int>(back.size() - index);
            found = true;
        }
    }
    for (std::size_t index = 0; !found && index < forward.size(); ++index) {
        if (forward[index].get() == &item) {
            offset = static_cast<int>(index + 1);
            found = true;
        }
    }
    if (!found)
        return nullptr;
    auto* engineList = webkit_web_view_get_back_forward_list(m_engine->view.get());
    auto* engineItem = webkit_back_forward_list_get_nth_item(engineList, offset);
    if (!engineItem)
        return nullptr;
    auto navigation = startNavigation(URLRequest(item.url()));
    webkit_web_view_go_to_back_forward_list_item(m_engine->view.get(), engineItem);
    return navigation;
}

void WebKitGTKWebViewBackend::restoreSessionState(WebView::RestoredPage page)
{
    auto item = backForwardList().currentItem();
    if (!item)
        return;
    bool restored = restoreEngineSessionState(m_engine->view.get(), backForwardList());
    if (page == WebView::RestoredPage::loadedByCaller) {
        // Only the items before the caller's page are here; going to the last of them would
        // start a load that the caller's replaces. Items the engine did not take would name
        // other pages than its own until the caller's page mirrors its list.
        if (!restored) {
            backForwardList().clear();
            backForwardListDidChange();
        }
        return;
    }
    if (!restored) {
        loadRequest(URLRequest(item->url()));
        return;
    }
    startNavigation(URLRequest(item->url()));
    whenFiltersAreReady([view = m_engine->view] {
        if (auto* current = webkit_back_forward_list_get_current_item(webkit_web_view_get_back_forward_list(view.get())))
            webkit_web_view_go_to_back_forward_list_item(view.get(), current);
    });
}

void WebKitGTKWebViewBackend::mirrorBackForwardList()
{
    auto* engineList = webkit_web_view_get_back_forward_list(m_engine->view.get());
    auto& list = backForwardList();
    list.clear();
    auto* backList = webkit_back_forward_list_get_back_list(engineList);
    auto backCount = static_cast<int>(g_list_length(backList));
    g_list_free(backList);
    std::shared_ptr<BackForwardListItem> current;
    for (int offset = -backCount;; ++offset) {
        auto* engineItem = webkit_back_forward_list_get_nth_item(engineList, offset);
        if (!engineItem)
            break;
        auto url = URL::create(text(webkit_back_forward_list_item_get_uri(engineItem)));
        auto initialURL = URL::create(text(webkit_back_forward_list_item_get_original_uri(engineItem)));
        if (!url)
            continue;
        auto item = std::make_shared<BackForwardListItem>(*url, initialURL.value_or(*url), text(webkit_back_forward_list_item_get_title(engineItem)));
        list.addItem(item);
        if (offset == 0)
            current = item;
    }
    if (current)
        list.goToItem(*current);
    backForwardListDidChange();
}

void WebKitGTKWebViewBackend::evaluateJavaScript(std::string script, bool isAsyncFunction, Dictionary arguments, std::optional<FrameInfo> frame,
    ContentWorld world, WebView::JavaScriptCompletion completion)
{
    if (frame && !frame->isMainFrame) {
        auto text = isAsyncFunction ? asyncFunctionCall(script, arguments) : std::move(script);
        evaluateInFrame(m_engine->view.get(), text, isAsyncFunction, *frame, world, std::move(completion));
        return;
    }
    auto finished = callbackData([completion = std::move(completion), isAsyncFunction](GObject* source, GAsyncResult* result) {
        GError* rawError = nullptr;
        auto* view = WEBKIT_WEB_VIEW(source);
        auto value = GObjectPtr<JSCValue>::adopt(isAsyncFunction ? webkit_web_view_call_async_javascript_function_finish(view, result, &rawError)
                                                                  : webkit_web_view_evaluate_javascript_finish(view, result, &rawError));
        GErrorPtr error(rawError);
        if (!completion)
            return;
        if (error)
            completion(std::unexpected(javaScriptError(error.get())));
        else
            completion(valueFromJavaScript(value.get()));
    });
    auto name = worldName(world);
    const char* worldText = name ? name->c_str() : nullptr;
    if (isAsyncFunction) {
        // The engine passes no lists as arguments: the call then carries them as JSON literals.
        if (std::ranges::any_of(arguments, [](auto& argument) { return argument.second.isArray(); })) {
            script = "return " + asyncFunctionCall(script, arguments) + ";";
            arguments.clear();
        }
        // The engine reads the arguments and keeps no reference: they are ours to let go.
        GVariantPtr argumentsVariant(g_variant_ref_sink(variantFromDictionary(arguments)));
        webkit_web_view_call_async_javascript_function(m_engine->view.get(), script.c_str(), static_cast<gssize>(script.size()),
            argumentsVariant.get(), worldText, nullptr, nullptr, continueWith, finished);
    } else {
        webkit_web_view_evaluate_javascript(
            m_engine->view.get(), script.c_str(), static_cast<gssize>(script.size()), worldText, nullptr, nullptr, continueWith, finished);
    }
}

void WebKitGTKWebViewBackend::takeSnapshot(SnapshotConfiguration configuration, std::function<void(Expected<std::shared_ptr<Image>>)> completion)
{
    m_capture->takeSnapshot(pageSize(), std::move(configuration), std::move(completion));
}

void WebKitGTKWebViewBackend::createPDF(PDFConfiguration configuration, std::function<void(Expected<Data>)> completion)
{
    m_capture->createPDF(std::move(configuration), std::move(completion));
}

void WebKitGTKWebViewBackend::createWebArchiveData(std::function<void(Expected<Data>)> completion)
{
    m_capture->createWebArchiveData(std::move(completion));
}

void WebKitGTKWebViewBackend::print(Dictionary settings, std::shared_ptr<PrintPageRenderer> renderer,
    std::function<void(std::optional<Dictionary>)> finished)
{
    if (!renderer) {
        runPrintDialog(engineView(), settings, std::move(finished));
        return;
    }
    // The engine has no hook for headers and footers: it prints into the renderer's content band
    // and the renderer stamps the rest.
    runStampedPrintDialog(engineView(), settings, std::move(renderer),
        [weakThis = weak_from_this()](PDFConfiguration configuration, std::function<void(Expected<Data>)> completion) {
            auto self = lock(weakThis);
            if (!self) {
                completion(std::unexpected(makeError("WebView", 0, "The page is gone")));
                return;
            }
            self->createPDF(std::move(configuration), std::move(completion));
        },
        std::move(finished));
}

// The engine tells how many matches there are, not which of them it found: the page tells that
// by where the match it selected stands.
void WebKitGTKWebViewBackend::find(std::string text, FindConfiguration configuration, std::function<void(FindResult)> completion)
{
    if (!completion) {
        m_findController->find(text, configuration, nullptr);
        return;
    }
    auto located = [weakThis = weak_from_this(), text, caseSensitive = configuration.caseSensitive,
                       completion = std::move(completion)](FindResult result) mutable {
        auto self = lock(weakThis);
        if (!self) {
            completion(result);
            return;
        }
        // A search that found nothing waits for the page too, so that the answers keep the order
        // of the searches.
        self->evaluateJavaScript(std::string(kSelectedMatchIndexScript), true,
            // The engine takes no booleans as arguments: the case goes as a number.
            Dictionary { { "text", Value(text) }, { "caseSensitive", Value(std::int64_t { caseSensitive }) } }, std::nullopt,
            ContentWorld::defaultClient(), [result, completion = std::move(completion)](Expected<Value> index) mutable {
                if (result.matchFound && index && index->isNumber() && index->integerValue(-1) >= 0)
                    result.matchIndex = static_cast<std::size_t>(index->integerValue());
                completion(result);
            });
    };
    m_findController->find(text, configuration, std::move(located));
}

void WebKitGTKWebViewBackend::finishFind() { m_findController->finish(); }

// The engine tells only whether the page plays sound; a silent video counts as not playing.
void WebKitGTKWebViewBackend::requestMediaPlaybackState(std::function<void(MediaPlaybackState)> completion)
{
    bool playing = webkit_web_view_is_playing_audio(m_engine->view.get());
    RunLoop::main().post([playing, completion = std::move(completion)] {
        completion(playing ? MediaPlaybackState::Playing : MediaPlaybackState::None);
    });
}

// The engine has no pause of its own: every media element of the page is paused from the
// client world, which the page's scripts cannot redefine.
void WebKitGTKWebViewBackend::pauseAllMediaPlayback(std::function<void()> completion)
{
    evaluateJavaScript("document.querySelectorAll('audio, video').forEach(function (media) { media.pause(); }); null",
        false, {}, std::nullopt, ContentWorld::defaultClient(),
        [completion = std::move(completion)](Expected<Value>) { completion(); });
}

Size WebKitGTKWebViewBackend::pageSize() const { return webView().scrollView().frame().size; }

void WebKitGTKWebViewBackend::frameDidChange()
{
    if (m_pageProcessStarted)
        m_capture->fitOffscreenView(pageSize());
}

void WebKitGTKWebViewBackend::pageZoomDidChange()
{
    applyPageZoom(m_engine->view.get(), webView().pageZoom() * webView().scrollView().zoomScale());
}

void WebKitGTKWebViewBackend::zoomScaleDidChange() { pageZoomDidChange(); }

void WebKitGTKWebViewBackend::scrollViewDidScroll()
{
    m_engine->scrollSync->scrollTo(
        m_engine->view.get(), webView().scrollView().contentOffset(), webkit_web_view_get_zoom_level(m_engine->view.get()));
}

void WebKitGTKWebViewBackend::customUserAgentDidChange()
{
    applyUserAgent(m_engine->view.get(), webView().customUserAgent(), webView().configuration().applicationNameForUserAgent());
}

void WebKitGTKWebViewBackend::configurationDidChange() { applyPreferences(m_engine->view.get(), webView().configuration()); }

void WebKitGTKWebViewBackend::dragEnabledDidChange()
{
    m_engine->dragSwitch->setEnabled(m_engine->view.get(), webView().isDragEnabled());
}

std::optional<std::string> WebKitGTKWebViewBackend::engineUserAgent() const { return userAgentOf(m_engine->view.get()); }

void WebKitGTKWebViewBackend::startDownload(URLRequest request, std::function<void(std::shared_ptr<Download>)> completion)
{
    m_downloads->startDownload(std::move(request), std::move(completion));
}

// The engine keeps nothing a download could go on from, so there is never anything to resume.
void WebKitGTKWebViewBackend::resumeDownload(const Data&, std::function<void(std::shared_ptr<Download>)> completion)
{
    completion(nullptr);
}

} // namespace platform
