#pragma once

#include "platform/web/WebViewBackend.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitWebView WebKitWebView;

namespace platform {

class ContentRuleList;
class WebKitGTKAuthentication;
class WebKitGTKCapture;
class WebKitGTKFindController;
class WebKitGTKViewDownloads;
struct SchemeLoad;

// A web view's engine on WebKitGTK 6.0: a WebKitWebView (not shown in a window yet) on the
// network session of the configuration's website data store. It runs the navigation
// delegate from the engine's policy decisions and load events, keeps the web view's
// properties and back-forward list in step with the engine's, and evaluates scripts in the
// page world or a named world. The user scripts and message handlers of the configuration's
// user content controller follow the controller (WebKitGTKUserContent).
class WebKitGTKWebViewBackend final : public WebViewBackend {
public:
    // A view of the engine's context.
    WebKitGTKWebViewBackend(WebView&, WebKitWebContext*);
    ~WebKitGTKWebViewBackend() override;

    std::shared_ptr<Navigation> loadRequest(URLRequest) override;
    std::shared_ptr<Navigation> loadHTMLString(std::string html, std::optional<URL> baseURL) override;
    std::shared_ptr<Navigation> loadFileURL(URL fileURL, URL readAccessURL) override;
    std::shared_ptr<Navigation> reload(bool fromOrigin) override;
    void stopLoading() override;
    std::shared_ptr<Navigation> goToBackForwardListItem(const BackForwardListItem&) override;
    void restoreSessionState(WebView::RestoredPage) override;
    void evaluateJavaScript(std::string script, bool isAsyncFunction, Dictionary arguments, std::optional<FrameInfo>, ContentWorld,
        WebView::JavaScriptCompletion) override;
    void takeSnapshot(SnapshotConfiguration, std::function<void(Expected<std::shared_ptr<Image>>)>) override;
    void createPDF(PDFConfiguration, std::function<void(Expected<Data>)>) override;
    bool snapshotsWholeDocument() const override { return true; }
    void scrollViewDidScroll() override;
    void zoomScaleDidChange() override;
    void createWebArchiveData(std::function<void(Expected<Data>)>) override;
    void find(std::string text, FindConfiguration, std::function<void(FindResult)>) override;
    void finishFind() override;
    bool hasFindInteraction() const override { return true; }
    void print(Dictionary settings, std::shared_ptr<PrintPageRenderer>,
        std::function<void(std::optional<Dictionary>)> finished) override;
    void requestMediaPlaybackState(std::function<void(MediaPlaybackState)>) override;
    void pauseAllMediaPlayback(std::function<void()>) override;
    void frameDidChange() override;
    void pageZoomDidChange() override;
    void customUserAgentDidChange() override;
    void configurationDidChange() override;
    void dragEnabledDidChange() override;
    std::optional<std::string> engineUserAgent() const override;
    void startDownload(URLRequest, std::function<void(std::shared_ptr<Download>)>) override;
    void resumeDownload(const Data& resumeData, std::function<void(std::shared_ptr<Download>)>) override;

    // The engine's view, for the parts of this backend that live in files of their own.
    WebKitWebView* engineView() const;
    // A backend of this engine that callbacks held weakly, while it lives.
    static std::shared_ptr<WebKitGTKWebViewBackend> lock(const std::weak_ptr<WebViewBackend>& backend)
    {
        return std::static_pointer_cast<WebKitGTKWebViewBackend>(backend.lock());
    }

    // The page opened a script dialog; the number of its page, for scriptDialogDidClose().
    std::uint64_t scriptDialogDidOpen();
    void scriptDialogDidClose(std::uint64_t page);

    // The engine's events, called from the signal handlers in the source file.
    struct Signals;

private:
    friend struct Signals;
    friend class WebKitGTKUISignals;
    friend class WebKitGTKAuthentication;
    std::shared_ptr<Navigation> startNavigation(URLRequest);
    // Whether the engine asks about a load of the app's that a later one replaced (and forgets it).
    bool takeReplacedAppLoad(const URL&);
    void endPageHeldInDialog();
    void syncContentFilters();
    void filterDidCompile();
    void whenFiltersAreReady(std::function<void()> load);
    // Answers a navigation the app allowed once the rule lists it put in place are compiled.
    void whenFiltersAreReadyToDecide(std::function<void()> answer);
    void mirrorBackForwardList();
    // The engine's view is as large as the page: the web view less the room its bars take.
    Size pageSize() const;
    void finishPendingLoad();
    // Starts the failed navigation again, unless the app started another load meanwhile.
    void loadAgain(std::shared_ptr<Navigation>, const URL&);
    // Tells of a load the engine ended with an empty page, refusing the port of its address.
    void reportRefusedPort(const URL&, std::uint64_t finishGeneration);
    // Tells the handlers of the custom-scheme loads under way that they are stopped.
    void stopSchemeLoads();
    void updateTitle(std::string);
    void readDocumentTitle(std::function<void(std::optional<std::string>)>);

    struct Engine;
    std::unique_ptr<Engine> m_engine;
    std::unique_ptr<WebKitGTKCapture> m_capture;
    std::unique_ptr<WebKitGTKFindController> m_findController;
    std::uint64_t m_nextNavigationIdentifier { 1 };
    // Made by the app's last call, until the engine starts it.
    std::shared_ptr<Navigation> m_pendingNavigation;
    // Whether the engine asked about the pending navigation yet.
    bool m_isPendingNavigationAsked { false };
    // The addresses of the app's loads that a later one of the app's replaced before the engine
    // asked about them: the engine may still ask, and is refused.
    std::vector<URL> m_replacedAppLoads;
    // The load under way. Loading follows the engine's load events rather than its
    // is-loading property, which turns off before the page's title arrives.
    std::shared_ptr<Navigation> m_navigation;
    bool m_committed { false };
    // The script dialogs the page waits on, not closed yet; the page's number counts the pages
    // the backend ended, so that the close of an ended page's dialog counts for nothing.
    int m_openScriptDialogs { 0 };
    std::uint64_t m_dialogPage { 0 };
    // The address the load under way started with, and the same when the engine refused its
    // port.
    std::optional<URL> m_startedAddress;
    std::optional<URL> m_refusedAddress;
    // The load under way failed; the engine still ends it with a finish event.
    bool m_failed { false };
    // The app's navigation whose load the engine's network side cancelled by itself, and that
    // was started again: once only.
    std::uint64_t m_navigationLoadedAgain { 0 };
    // The end of the last load, told after the engine's dispatch that ended it.
    std::function<void()> m_pendingFinish;
    std::uint64_t m_finishGeneration { 0 };
    // The rule lists given to the engine; a load waits for those still compiling.
    std::vector<std::shared_ptr<const ContentRuleList>> m_installedRuleLists;
    int m_pendingFilterCount { 0 };
    std::function<void()> m_waitingLoad;
    std::vector<std::function<void()>> m_waitingDecisions;
    std::shared_ptr<WebKitGTKViewDownloads> m_downloads;
    // Custom-scheme loads under way; finished ones are dropped when the next one starts.
    std::vector<std::shared_ptr<SchemeLoad>> m_schemeLoads;
    // Authentication requests, certificates and the page's TLS state.
    std::unique_ptr<WebKitGTKAuthentication> m_authentication;
    // A window the page opened, or its opener: the two share one web process.
    bool m_sharesWebProcess { false };
    // Set at the first load; see fitting the offscreen view at load start.
    bool m_pageProcessStarted { false };
};

} // namespace platform
