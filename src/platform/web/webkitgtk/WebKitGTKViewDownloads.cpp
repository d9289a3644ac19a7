/*
 * Matches each download the engine starts with the navigation decision that caused it, then passes
 * it to the navigation delegate and starts it. Decisions arrive first and wait in
 * m_decidedNavigation or m_allowedAction; the download-started signal later takes them out in
 * downloadDidStart. A decided response also needs the end of its load, so downloadDidStart and
 * loadDidFinish share a small state and whichever comes second does the hand-over. Downloads asked
 * for through startDownload skip this matching. On these paths the delegate or completion is
 * called before start().
 */
#include "platform/web/webkitgtk/WebKitGTKViewDownloads.h"

#include "platform/runloop/RunLoop.h"
#include "platform/web/CallOnce.h"
#include "platform/web/NavigationDelegate.h"
#include "platform/web/WebView.h"
#include "platform/web/webkitgtk/WebKitGTKConversions.h"
#include "platform/web/webkitgtk/WebKitGTKDownload.h"

#include <webkit/webkit.h>

#include <utility>

namespace platform {

struct WebKitGTKViewDownloads::Signals {
    static WebKitGTKViewDownloads& downloads(gpointer data) { return *static_cast<WebKitGTKViewDownloads*>(data); }

    static void downloadStarted(WebKitNetworkSession*, WebKitDownload* download, gpointer data) { downloads(data).downloadDidStart(download); }
    // A load ends with this after its failure was told.
    static void loadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data)
    {
        // A load that starts shows that the allowed action became a page and not a download, so
        // the remembered action is dropped and cannot claim a later download.
        if (event == WEBKIT_LOAD_STARTED)
            downloads(data).loadDidStart();
        if (event == WEBKIT_LOAD_FINISHED)
            downloads(data).loadDidFinish();
    }
};

WebKitGTKViewDownloads::WebKitGTKViewDownloads(WebView& webView, WebKitWebView* view, GObjectPtr<WebKitNetworkSession> session, ShowURL showURL)
    : m_webView(webView)
    , m_view(view)
    , m_session(std::move(session))
    , m_showURL(std::move(showURL))
{
    g_signal_connect(m_session.get(), "download-started", G_CALLBACK(Signals::downloadStarted), this);
    // The backend makes this object before it connects its own load-changed handler, and GObject
    // runs handlers in the order of connection, so this one sees each load event first.
    g_signal_connect(m_view, "load-changed", G_CALLBACK(Signals::loadChanged), this);
}

WebKitGTKViewDownloads::~WebKitGTKViewDownloads()
{
    // Both signals carry a raw pointer to this object, and the session can outlive it, so the
    // handlers must go before the members do.
    g_signal_handlers_disconnect_by_data(m_session.get(), this);
    g_signal_handlers_disconnect_by_data(m_view, this);
    // A download still waiting for its hand-over goes on without a delegate, which cancels it.
    if (auto* decided = std::get_if<DecidedResponse>(&m_decidedNavigation); decided && decided->download)
        decided->download->start();
}

void WebKitGTKViewDownloads::navigationActionWillBecomeDownload(NavigationAction action) { m_decidedNavigation = std::move(action); }

void WebKitGTKViewDownloads::navigationResponseWillBecomeDownload(NavigationResponse response)
{
    // Starts with hasLoadEnded false and no download; downloadDidStart and loadDidFinish each fill
    // in one of the two.
    m_decidedNavigation = DecidedResponse { std::move(response) };
}

void WebKitGTKViewDownloads::navigationActionWasAllowed(NavigationAction action)
{
    m_allowedAction = std::move(action);
}

void WebKitGTKViewDownloads::startDownload(URLRequest request, std::function<void(std::shared_ptr<Download>)> completion)
{
    // Started from the loop, like the other engine's, so the caller's code after this call
    // runs before the completion.
    RunLoop::main().post([weak = weak_from_this(), request = std::move(request), completion = std::move(completion)]() mutable {
        // The view may have gone before the loop ran this; the completion is then still called,
        // with null.
        auto self = weak.lock();
        if (!self) {
            if (completion)
                completion(nullptr);
            return;
        }
        auto uri = request.url().absoluteString();
        // The download is wrapped only after the engine call returns, so isWrapped cannot yet
        // recognise it if the signal comes during the call. The flag makes downloadDidStart leave
        // it alone.
        self->m_isStartingDownload = true;
        auto engineDownload = GObjectPtr<WebKitDownload>::adopt(webkit_web_view_download_uri(self->m_view, uri.c_str()));
        self->m_isStartingDownload = false;
        auto webView = std::static_pointer_cast<WebView>(self->m_webView.sharedView());
        auto download = WebKitGTKDownload::wrap(engineDownload.get(), std::move(request), webView);
        if (completion)
            completion(download);
        download->start();
    });
}

// Tries the remembered decisions in order: a decided response, a decided action, then an allowed
// action with the same address. Another view's downloads on the shared session are left to that
// view.
void WebKitGTKViewDownloads::downloadDidStart(WebKitDownload* engineDownload)
{
    // The app's own downloads are handed over where they are started.
    if (m_isStartingDownload || WebKitGTKDownload::isWrapped(engineDownload) || webkit_download_get_web_view(engineDownload) != m_view)
        return;
    auto webView = std::static_pointer_cast<WebView>(m_webView.sharedView());
    auto download = WebKitGTKDownload::wrap(engineDownload, urlRequest(webkit_download_get_request(engineDownload)), webView);
    if (auto* decided = std::get_if<DecidedResponse>(&m_decidedNavigation)) {
        // The load's end has not come yet, so the download is parked unstarted and loadDidFinish
        // hands it over.
        if (!decided->hasLoadEnded) {
            decided->download = download;
            return;
        }
        // Moved out before the reset, because decided points into the variant and the reset
        // destroys what it points to.
        auto response = std::move(decided->response);
        m_decidedNavigation = std::monostate {};
        return handOver(response, download);
    }
    // Both are emptied whichever one matches, so a decision serves one download at most.
    auto allowed = std::exchange(m_allowedAction, std::nullopt);
    auto decided = std::exchange(m_decidedNavigation, std::monostate {});
    if (auto* action = std::get_if<NavigationAction>(&decided))
        return handOver(*action, download);
    // The addresses must be equal: an action allowed for one address does not claim a download of
    // another, which goes on to the plain start below.
    if (allowed && allowed->request.url() == download->originalRequest().url())
        return decideLinkDownload(std::move(*allowed), download);
    // A download nobody decided on gets no delegate, which cancels it before it writes anything.
    download->start();
}

void WebKitGTKViewDownloads::handOver(
    const NavigationAction& action, const std::shared_ptr<WebKitGTKDownload>& download)
{
    // Comes before the delegate is told, so the delegate already finds the committed page's
    // address on the view.
    showCommittedPage();
    if (auto delegate = m_webView.navigationDelegate())
        delegate->navigationActionDidBecomeDownload(m_webView, action, download);
    download->start();
}

void WebKitGTKViewDownloads::decideLinkDownload(
    NavigationAction action, const std::shared_ptr<WebKitGTKDownload>& download)
{
    showCommittedPage();
    auto delegate = m_webView.navigationDelegate();
    if (!delegate)
        return download->start();
    // This flag is what sets the second question apart from the first, which the delegate answered
    // with an allow.
    action.shouldPerformDownload = true;
    delegate->decidePolicyForNavigationAction(m_webView, action, WebpagePreferences {},
        once<NavigationActionPolicy, WebpagePreferences>(
            [weak = weak_from_this(), action, download](NavigationActionPolicy policy, WebpagePreferences) {
                // The callback's own reference keeps the unstarted download alive while the
                // delegate decides. If this object has gone by then, the download is cancelled.
                if (auto self = weak.lock())
                    return self->linkDownloadWasDecided(action, download, policy);
                download->cancel(nullptr);
            }));
}

void WebKitGTKViewDownloads::linkDownloadWasDecided(
    const NavigationAction& action, const std::shared_ptr<WebKitGTKDownload>& download, NavigationActionPolicy policy)
{
    switch (policy) {
    case NavigationActionPolicy::Download:
        return handOver(action, download);
    case NavigationActionPolicy::Allow:
    case NavigationActionPolicy::AllowWithoutTryingAppLink:
        // Only an action aimed at the main frame is loaded again; with a subframe or no target
        // frame the download is just cancelled.
        download->cancel(nullptr);
        // The page is to be shown rather than saved; the engine's load of it carries no
        // "download" attribute, so it loads as any other.
        if (action.targetFrame && action.targetFrame->isMainFrame)
            m_webView.loadRequest(action.request);
        return;
    case NavigationActionPolicy::Cancel:
        download->cancel(nullptr);
        return;
    }
}

void WebKitGTKViewDownloads::showCommittedPage()
{
    // There is no current item before the view's first commit; the address shown is then none.
    auto* item = webkit_back_forward_list_get_current_item(webkit_web_view_get_back_forward_list(m_view));
    m_showURL(item ? URL::create(text(webkit_back_forward_list_item_get_uri(item))) : std::nullopt);
}

void WebKitGTKViewDownloads::loadDidFinish()
{
    // Null for an ordinary load or a decided action, neither of which waits for a load's end.
    auto* decided = std::get_if<DecidedResponse>(&m_decidedNavigation);
    if (!decided)
        return;
    // The load ended first: with hasLoadEnded set, downloadDidStart hands the download over as
    // soon as it arrives. In the other order the download is already here and goes out below.
    if (!decided->download) {
        decided->hasLoadEnded = true;
        return;
    }
    // Taken out and cleared before the delegate runs, so a decision remembered during that call is
    // not wiped afterwards.
    auto decidedResponse = std::move(*decided);
    m_decidedNavigation = std::monostate {};
    handOver(decidedResponse.response, decidedResponse.download);
}

void WebKitGTKViewDownloads::handOver(const NavigationResponse& response, const std::shared_ptr<WebKitGTKDownload>& download)
{
    if (auto delegate = m_webView.navigationDelegate())
        delegate->navigationResponseDidBecomeDownload(m_webView, response, download);
    // Runs with or without a delegate, so the download is never left parked.
    download->start();
}

} // namespace platform
