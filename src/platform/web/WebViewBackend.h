#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "platform/net/URLRequest.h"
#include "platform/web/WebView.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform {

class Download;
class Navigation;
class PrintPageRenderer;
class NavigationDelegate;
class Trust;
class UIDelegate;

// The engine behind one web view. The web view forwards its operations here; the backend
// loads, runs the delegates in the engine's order and keeps the view's state through the
// protected setters, which report each change to the view's observers. The web view owns
// its backend, which lives no longer than the view.
class WebViewBackend : public std::enable_shared_from_this<WebViewBackend> {
public:
    explicit WebViewBackend(WebView& webView)
        : m_webView(webView)
    {
    }
    virtual ~WebViewBackend() = default;
    WebViewBackend(const WebViewBackend&) = delete;
    WebViewBackend& operator=(const WebViewBackend&) = delete;

    virtual std::shared_ptr<Navigation> loadRequest(URLRequest) = 0;
    virtual std::shared_ptr<Navigation> loadHTMLString(std::string html, std::optional<URL> baseURL) = 0;
    virtual std::shared_ptr<Navigation> loadFileURL(URL fileURL, URL readAccessURL) = 0;
    virtual std::shared_ptr<Navigation> reload(bool fromOrigin) = 0;
    virtual void stopLoading() = 0;
    virtual std::shared_ptr<Navigation> goToBackForwardListItem(const BackForwardListItem&) = 0;
    // The web view's back-forward list holds the restored items; load the current one. With
    // `loadedByCaller` it holds only the items before the caller's page, and nothing loads.
    virtual void restoreSessionState(WebView::RestoredPage) = 0;

    virtual void evaluateJavaScript(std::string script, bool isAsyncFunction, Dictionary arguments, std::optional<FrameInfo>,
        ContentWorld, WebView::JavaScriptCompletion)
        = 0;
    virtual void takeSnapshot(SnapshotConfiguration, std::function<void(Expected<std::shared_ptr<Image>>)>) = 0;
    virtual void createPDF(PDFConfiguration, std::function<void(Expected<Data>)>) = 0;
    // Whether a snapshot rectangle may cover the whole document at once (else only what the
    // view shows is drawn, and a page is captured in slices while it scrolls).
    virtual bool snapshotsWholeDocument() const { return false; }
    virtual void createWebArchiveData(std::function<void(Expected<Data>)>) = 0;
    virtual void find(std::string text, FindConfiguration, std::function<void(FindResult)>) = 0;
    // Whether the engine steps through a page's matches itself (the web view then offers a find
    // interaction); a page without it is searched by a page script.
    virtual bool hasFindInteraction() const { return false; }
    // The find interaction's search ended (its bar closed): the engine lets go of the matches it
    // marked and of the one it selected, so that nothing of the search stays on the page.
    virtual void finishFind() { }
    // The print dialog for the page, starting from the settings; the completion gets the
    // settings of a finished job, nothing when the person cancelled. With a renderer, its
    // bands frame the content and it draws each page's header and footer.
    virtual void print(Dictionary settings, std::shared_ptr<PrintPageRenderer>,
        std::function<void(std::optional<Dictionary>)> finished) = 0;
    virtual void requestMediaPlaybackState(std::function<void(MediaPlaybackState)>) = 0;
    virtual void pauseAllMediaPlayback(std::function<void()>) = 0;

    // Told after the web view stored a new value.
    virtual void frameDidChange() { }
    virtual void pageZoomDidChange() { }
    // The app moved the scroll view or changed its zoom scale; an engine whose page scrolls by
    // itself follows (the headless engine's scroll view is the page's own).
    virtual void scrollViewDidScroll() { }
    virtual void zoomScaleDidChange() { }
    virtual void customUserAgentDidChange() { }
    virtual void configurationDidChange() { }
    virtual void dragEnabledDidChange() { }
    // The user agent the engine's loads send, when the engine decides it; nothing leaves it to the web view.
    virtual std::optional<std::string> engineUserAgent() const { return std::nullopt; }

    virtual void startDownload(URLRequest, std::function<void(std::shared_ptr<Download>)>) = 0;
    virtual void resumeDownload(const Data& resumeData, std::function<void(std::shared_ptr<Download>)>) = 0;

protected:
    WebView& webView() const { return m_webView; }
    std::shared_ptr<NavigationDelegate> navigationDelegate() const { return m_webView.navigationDelegate(); }
    std::shared_ptr<UIDelegate> uiDelegate() const { return m_webView.uiDelegate(); }
    BackForwardList& backForwardList() const { return m_webView.m_backForwardList; }

    // The address is reported even when it did not change: a page loaded again is a change.
    void setURL(std::optional<URL>);
    void setTitle(std::optional<std::string>);
    void setLoading(bool);
    void setEstimatedProgress(double);
    void setServerTrust(std::shared_ptr<Trust>);
    void setHasOnlySecureContent(bool);
    void setFullscreenState(FullscreenState);
    // After the back-forward list changed: updates and reports canGoBack and canGoForward.
    void backForwardListDidChange();

private:
    WebView& m_webView;
};

} // namespace platform
