#pragma once

#include "platform/net/URLResponse.h"
#include "platform/web/ContentRule.h"
#include "platform/web/NavigationAction.h"
#include "platform/web/ScriptMessageHandler.h"
#include "platform/web/UIDelegate.h"
#include "platform/web/WebViewBackend.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct HTMLSubresource;
class URLSession;
class URLSessionDataTask;
struct NavigationError;

// A web view's engine without a display. It loads the main document through the network
// layer (http, https), the configuration's scheme handlers, the file system (file URLs inside
// the read-access folder) or the given HTML, and asks the navigation delegate at every step
// in the engine's order. It reads the title from the document and loads the subresources
// the markup names (HTMLDocument); both the document and those loads go through the content
// rule lists of the user content controller. It keeps the back-forward list and the page
// state of the web view.
//
// It does not run scripts: user scripts are not injected, and script evaluation fails with
// a "not supported by this backend" error unless a script responder answers it. The page's
// own actions (posting a message, opening a window, an alert) are made with the methods
// below, which stand for what a page would do.
class HeadlessWebViewBackend final : public WebViewBackend {
public:
    struct JavaScriptRequest {
        std::string source;
        bool isAsyncFunction { false };
        Dictionary arguments;
        ContentWorld world { ContentWorld::page() };
        std::optional<FrameInfo> frame;
    };
    using ScriptResponder = std::function<Expected<Value>(WebView&, const JavaScriptRequest&)>;

    explicit HeadlessWebViewBackend(WebView&);
    ~HeadlessWebViewBackend() override;

    void setScriptResponder(ScriptResponder responder) { m_scriptResponder = std::move(responder); }

    // What a page does.
    // Posts to the handler of that name and world; false when none is registered.
    bool postScriptMessage(std::string name, ContentWorld, Value body, ScriptMessageReply = nullptr);
    // window.open(): asks the UI delegate for a web view and loads the request in it.
    std::shared_ptr<WebView> openWindow(URLRequest, WindowFeatures = {});
    // A link click or form submission of the page's main frame: a user-activated load.
    std::shared_ptr<Navigation> activateLink(URLRequest, NavigationType = NavigationType::LinkActivated);
    // A click on a main-frame link with a "download" attribute (its value, empty when it names
    // no file): the delegate is told that the link asks for a download, and a download it
    // decides on suggests the attribute's name in place of the server's.
    std::shared_ptr<Navigation> activateDownloadLink(URLRequest, std::string downloadAttribute);
    // A load of one of the page's frames (its own load, or a link inside it). The frame is
    // put to the action policy as the sub-frame it is; nothing is shown of frames, so an
    // allowed load only joins loadedSubframes().
    void navigateSubframe(URLRequest, NavigationType = NavigationType::Other, bool isUserGesture = false);
    // window.close().
    void closeWindow();
    void runJavaScriptAlert(std::string message, std::function<void()> completion);
    void runJavaScriptConfirm(std::string message, std::function<void(bool)> completion);
    void runJavaScriptPrompt(std::string prompt, std::optional<std::string> defaultText, std::function<void(std::optional<std::string>)> completion);
    // The web content process died: the load stops, the page and its address are gone.
    void terminateWebContentProcess();
    // The page's media starts or stops playing; pausing turns playing into paused.
    void setMediaPlaybackState(MediaPlaybackState state) { m_mediaPlaybackState = state; }
    MediaPlaybackState mediaPlaybackState() const { return m_mediaPlaybackState; }

    // What the current page is made of.
    const std::string& documentSource() const { return m_documentSource; }
    const std::vector<URL>& loadedSubresources() const { return m_loadedSubresources; }
    const std::vector<URL>& blockedSubresources() const { return m_blockedSubresources; }
    const std::vector<URL>& loadedSubframes() const { return m_loadedSubframes; }
    // Selectors of the "css-display-none" rules that apply to the page.
    const std::vector<std::string>& hiddenSelectors() const { return m_hiddenSelectors; }

    // Print jobs wait here, as the dialog would, until finished (new settings) or cancelled
    // (nothing).
    struct PrintJob {
        Dictionary settings;
        // Draws the pages' headers and footers where a test asks it to.
        std::shared_ptr<PrintPageRenderer> renderer;
        std::function<void(std::optional<Dictionary>)> finish;
    };
    std::vector<PrintJob>& printJobs() { return m_printJobs; }

    // WebViewBackend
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
    void createWebArchiveData(std::function<void(Expected<Data>)>) override;
    void find(std::string text, FindConfiguration, std::function<void(FindResult)>) override;
    void print(Dictionary settings, std::shared_ptr<PrintPageRenderer> renderer,
        std::function<void(std::optional<Dictionary>)> finished) override
    {
        m_printJobs.push_back({ std::move(settings), std::move(renderer), std::move(finished) });
    }
    void requestMediaPlaybackState(std::function<void(MediaPlaybackState)>) override;
    void pauseAllMediaPlayback(std::function<void()>) override;
    void startDownload(URLRequest, std::function<void(std::shared_ptr<Download>)>) override;
    void resumeDownload(const Data& resumeData, std::function<void(std::shared_ptr<Download>)>) override;

private:
    struct Load;
    class SessionDelegate;
    friend class SessionDelegate;
    enum class Source { Request, HTML, File };

    std::weak_ptr<HeadlessWebViewBackend> weakThis();
    URLSession& session();
    FrameInfo mainFrameInfo() const;
    bool isCurrent(std::uint64_t navigationIdentifier) const;

    std::shared_ptr<Navigation> startLoad(std::unique_ptr<Load>);
    std::unique_ptr<Load> makeLoad(URLRequest, NavigationType, Source);
    void decideNavigationAction(std::function<void(NavigationActionPolicy)>);
    void navigationActionWasDecided(NavigationActionPolicy);
    void startProvisionalLoad();
    ContentRuleActions applyDocumentRules();
    void fetchDocument();
    void fetchFile();
    void fetchWithSchemeHandler();
    void fetchFromNetwork();
    void documentWillRedirect(URLRequest, std::function<void(std::optional<URLRequest>)> completion);
    void documentDidReceiveResponse(std::shared_ptr<const URLResponse>);
    void documentDidComplete(std::optional<Error>);
    void commit();
    void finishDocument();
    void loadSubresources(const std::vector<HTMLSubresource>&, const URL& documentURL);
    // A load of a local scheme from a page of another scheme, which the engine refuses.
    bool refusesLocalScheme(const URL& target, const std::optional<URL>& page) const;
    void subresourceDidComplete(std::uint64_t navigationIdentifier, bool isSecure);
    void completeLoad();
    void failProvisionalLoad(Error);
    void failCommittedLoad(Error);
    void stopFetching();
    void cancelLoad(bool reportsCancellation);
    // A name to suggest for the file in place of the server's, when not empty.
    // The main-frame action of the load under way, as the delegate is asked about it.
    NavigationAction currentLoadAction() const;
    void startDownloadForNavigation(
        URLRequest, std::function<void(const std::shared_ptr<Download>&)> handOver, std::string suggestedFilename = {});
    void runUIDelegate(std::function<void(UIDelegate&, const FrameInfo&)>, std::function<void()> withoutDelegate);

    // Network events of the current document's task; other tasks are the subresources'.
    bool isDocumentTask(const URLSessionDataTask&) const;

    std::shared_ptr<URLSession> m_session;
    std::unique_ptr<Load> m_load;
    std::uint64_t m_nextNavigationIdentifier { 1 };
    ScriptResponder m_scriptResponder;
    std::vector<std::shared_ptr<URLSessionDataTask>> m_subresourceTasks;

    // The committed page.
    std::optional<URL> m_committedURL;
    Source m_committedSource { Source::Request };
    std::string m_committedHTML;
    std::optional<URL> m_committedBaseURL;
    std::optional<URL> m_committedReadAccessURL;
    std::string m_documentSource;
    std::optional<std::string> m_documentMIMEType;
    std::string m_documentText;
    std::vector<URL> m_loadedSubresources;
    std::vector<URL> m_blockedSubresources;
    std::vector<URL> m_loadedSubframes;
    std::vector<std::string> m_hiddenSelectors;
    std::vector<PrintJob> m_printJobs;
    MediaPlaybackState m_mediaPlaybackState { MediaPlaybackState::None };
};

} // namespace platform
