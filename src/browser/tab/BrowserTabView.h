#pragma once

#include "foundation/url/URLDestionation.h"
#include "models/tabs/shell/ShellTab.h"
#include "browser/tab/PageDialogs.h"
#include "browser/tab/PageLoadOptions.h"
#include "browser/tab/PrivacyHeaders.h"
#include "browser/tab/ScriptMessageRequest.h"
#include "browser/tab/TabRecordPart.h"
#include "commands/CommandTab.h"
#include "commands/ToolbarItemType.h"
#include "foundation/net/ScriptRequestTab.h"
#include "models/loading/PageFacts.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/URL.h"
#include "platform/foundation/Value.h"
#include "platform/ui/Color.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/DropInteraction.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/View.h"
#include "platform/web/NavigationDelegate.h"
#include "platform/web/ScriptMessageHandler.h"
#include "platform/web/UIDelegate.h"
#include "platform/web/WebView.h"
#include "models/tabs/store/SessionTab.h"
#include "screens/tabs/PreviewTab.h"
#include "screens/tabs/StripTab.h"
#include "users/UserType.h"
#include "users/commandlists/ContextualMenu.h"
#include "users/settings/SettingsValueEnums.h"
#include "foundation/rules/PermissionDecision.h"

#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <string>
#include <vector>

namespace platform {
class Download;
class PrintPageRenderer;
class DropSession;
class Image;
class ImageView;
class KeyCommand;
class Menu;
class MenuBuilder;
class ViewController;
class Timer;
class URLSession;
class Trust;
class URLSession;
class UserScript;
class ViewController;
class WebViewConfiguration;
}

namespace vu {

class BrowserTabController;
class Settings;
class TabButton;
class User;
class WebURL;

// One browser tab: a view that owns one web view, configures it for its user, loads pages into
// it, decides every navigation, response, download and authentication of that web view, bridges
// the page scripts to the app and reports what happens through the handlers the window installs
// while the tab is shown. The tab holds its user and its window weakly.
//
// The class is large; its operations live in files by concern: BrowserTabView.cpp (life cycle,
// handlers, visibility, shield), BrowserTabViewConfiguration.cpp (the web view),
// BrowserTabViewSettings.cpp (settings, text size, reader, dark mode, find),
// BrowserTabViewObservation.cpp, BrowserTabViewLoading.cpp, BrowserTabViewLifecycle.cpp (load
// events, error pages), BrowserTabViewSummary.cpp, and the decisions of a page load in
// BrowserTabViewActionPolicy.cpp, BrowserTabViewResponsePolicy.cpp, BrowserTabViewSiteInfo.cpp,
// BrowserTabViewScriptMessages.cpp, BrowserTabViewChallenges.cpp, BrowserTabViewDownloads.cpp.
class BrowserTabView final : public platform::View,
                             public platform::NavigationDelegate,
                             public platform::UIDelegate,
                             public platform::ScriptMessageHandler,
                             public platform::ScrollViewDelegate,
                             public platform::DropInteractionDelegate,
                             public SessionTab,
                             public CommandTab,
                             public PageFacts,
                             public ScriptRequestTab,
                             public StripTab,
                             public PreviewTab,
                             public ShellTab {
public:
    using URLUpdatedHandler = std::function<void(const std::optional<platform::URL>&)>;
    using ProgressUpdatedHandler = std::function<void(bool isLoading, double progress)>;
    using ServerTrustUpdatedHandler = std::function<void(const std::shared_ptr<platform::Trust>&)>;
    using NavigationUpdatedHandler = std::function<void(bool canGoBack, bool canGoForward)>;
    using FavIconUpdatedHandler = std::function<void(const std::shared_ptr<platform::Image>&)>;
    using PageLoadFinishedHandler = std::function<void()>;
    using FeedsUpdatedHandler = std::function<void(const std::optional<std::vector<platform::Dictionary>>&)>;
    using BackgroundChangedHandler = std::function<void(const platform::Color&)>;
    using JavaScriptCompletion = platform::WebView::JavaScriptCompletion;
    using SnapshotCompletion = SessionTab::SnapshotCompletion;

    struct Handlers {
        URLUpdatedHandler urlUpdated;
        ProgressUpdatedHandler progressUpdated;
        ServerTrustUpdatedHandler serverTrustUpdated;
        NavigationUpdatedHandler navigationUpdated;
        FavIconUpdatedHandler favIconUpdated;
        FeedsUpdatedHandler feedsUpdated;
        BackgroundChangedHandler backgroundChanged;
        PageLoadFinishedHandler pageLoadFinished;
    };

    // Notifications every tab hears.
    static constexpr std::string_view kTouchDownEvent = "touchDownEvent";
    static constexpr std::string_view kTouchUpEvent = "touchUpEvent";
    static constexpr std::string_view kTouchMoveEvent = "touchMoveEvent";
    static constexpr std::string_view kShakeEvent = "shakeEvent";
    static constexpr std::string_view kKioskExitGesture = "kioskExitGesture";
    static constexpr std::string_view kMemoryWarning = "memoryWarning"; // platform::MemoryMonitor's
    static constexpr std::string_view kVoiceOverStatusChanged = "voiceOverStatusChanged";
    static constexpr std::string_view kDidEnterBackground = "didEnterBackground";

    // Script-message handler names of the page world and of the app's client world.
    static constexpr std::string_view kPageMessageHandler = "VuredUvaraz";
    static constexpr std::string_view kInternalMessageHandler = "VuredUvarazInternal";

    struct Options {
        // The configuration a page hands over for a window it opens; the tab keeps its process
        // pool and data store and gives it a user content controller of its own.
        std::optional<platform::WebViewConfiguration> configuration;
        bool isPrivate { false };
        bool isPinned { false };
        // A restored tab's identifier; a new UUID when none or empty.
        std::optional<std::string> id;
        // The tab's first load waits until it is shown: its web view, and the engine's process
        // behind it, is made then. A session of many tabs so costs one web view.
        bool defersWebView { false };
    };

    // The web view exists when it returns, unless the options defer it. The user and the
    // controller may be none (a preview).
    static std::shared_ptr<BrowserTabView> create(User*, std::weak_ptr<BrowserTabController>, Options);
    ~BrowserTabView() override;

    User* user() const override;
    std::shared_ptr<BrowserTabController> browserController() const { return m_browserController.lock(); }
    void setBrowserController(std::weak_ptr<BrowserTabController> controller) { m_browserController = std::move(controller); }
    platform::WebView* webView() const override { return m_webView.get(); }
    const std::shared_ptr<platform::WebView>& sharedWebView() const { return m_webView; }
    std::weak_ptr<BrowserTabView> weakTab() { return std::static_pointer_cast<BrowserTabView>(sharedView()); }
    // The tab takes the keyboard through its page: the web view becomes the first responder.
    bool becomeFirstResponder() override { return m_webView && m_webView->becomeFirstResponder(); }

    // SessionTab, CommandTab, PageFacts
    std::string id() const override { return m_id; }
    // A tab that takes over another record's place takes its id too.
    void setId(std::string id)
    {
        m_id = std::move(id);
        m_idRevision = newRecordRevision();
    }
    std::optional<platform::URL> url() const override;
    std::string title() const override;
    std::optional<platform::Data> savedState() const override;
    std::optional<std::uint64_t> stateRevision() const override;
    std::optional<std::uint64_t> recordRevision() const override;
    bool isActive() const override;
    bool isPinned() const override { return m_isPinned; }
    void setPinned(bool pinned) { m_isPinned = pinned; }
    bool isPrivate() const override { return m_isPrivate; }
    bool isPurged() const override { return m_isPurged; }
    bool pageAskedInALoop() const override { return m_pageDialogs.pageLoops() || m_waitsForPerson; }
    // The tab comes back without its page, which asked for dialogs in a loop when it was last
    // shown: it waits, showing its address and title, until the person loads or reloads it.
    void waitForPerson() { m_waitsForPerson = true; }
    // The tab's deferred page is not fetched, even when it is shown, until the hold is released:
    // a tab of a user who is still to give the password (its pane covered), whose page would be
    // fetched with that user's cookies before the user is there. A load, a restore or a reload
    // while the pane is covered holds by itself.
    void holdLoad() { m_isLoadHeld = true; }
    bool isLoadHeld() const { return m_isLoadHeld; }
    // The user is there: a reload that waited runs, and the shown tab's page that waited loads.
    void resumeHeldLoad(bool isShown);
    platform::Size frameSize() const override { return frame().size; }
    void takeSnapshot(platform::Rect, SnapshotCompletion) override;
    BrowserPane* browserPane() const override;
    bool isLoading() const override;
    bool hasFeeds() const override { return m_rssFeeds.has_value(); }
    bool hasServerTrust() const override;
    std::optional<platform::URL> pageAddress() const override { return url(); }
    platform::ScrollView* scrollView() const override;
    void evaluateClientScript(std::string script, std::function<void(std::optional<std::string>)>) override;
    std::shared_ptr<PageFacts> pageFacts() override { return std::static_pointer_cast<BrowserTabView>(sharedView()); }
    std::weak_ptr<CommandTab> weakCommandTab() override { return weakTab(); }
    const std::vector<std::optional<platform::FrameInfo>>& allFrames() const override { return m_allFrames; }
    void reinstallPageMessageHandler() override;
    std::string urlText() const override;
    bool hasWebView() const override { return m_webView != nullptr; }
    std::shared_ptr<platform::Trust> serverTrust() const override;
    void collectPageInfo(std::function<void(platform::Dictionary)>) override;
    void summarizePage(std::function<void(std::optional<std::string>)>) override;
    void sendScriptRequestResult(std::string_view callbackID, const std::optional<platform::Data>& body, int status) override;

    // StripTab: the tab's button, made on first use and refreshed from the tab; drops on it are
    // drops on the page.
    // ShellTab: the readers it shares with SessionTab serve both.
    SessionTab& sessionTab() override { return *this; }
    ShellPane* shellPane() const override;
    bool canGoBack() const override;
    bool canGoForward() const override;
    bool zoomState(ToolbarItemType) const override;
    bool scrollState(ToolbarItemType) const override;
    void evaluateClientScript(const std::string& script, ScriptCompletion) override;
    void takeSquareSnapshot(SnapshotCompletion) override;

    std::shared_ptr<TabButton> updateTabButton() override;
    const std::shared_ptr<TabButton>& tabButton() const { return m_tabButton; }

    // PreviewTab: a tab of its own for a link preview.
    std::shared_ptr<platform::View> view() override { return sharedView(); }
    void loadURL(const platform::URL&) override;
    // Makes the previews' temporary tabs from now on.
    static void installPreviewFactory();

    // Life cycle and visibility.
    void lock();
    void unlock();
    bool isLocked() const { return m_privateTabShieldView != nullptr; }
    platform::View* privateTabShieldView() const { return m_privateTabShieldView.get(); }
    bool isShowingStartPage() const;
    void deactivate();
    void activate(platform::View* container);
    // The web view fills the tab whenever the tab's size changes, as it would by resizing with it.
    void layoutSubviews() override;
    void showInContainer(platform::View& container);
    // The room the pane's bars take over the tab's edges: the page (of this web view and of any
    // the tab makes later) is laid out in the rest.
    void setObscuredInsets(platform::EdgeInsets);
    void tearDown() override;
    bool isTornDown() const { return m_isTornDown; }

    // The kiosk exit gesture the window hook recognises now, set by a tab of the kiosk profile.
    static std::optional<ExitGesture> activeExitGesture();
    static void setActiveExitGesture(std::optional<ExitGesture>);

    // The window's handlers; setting them reports the tab's present state at once.
    void setHandlers(Handlers);
    void clearHandlers();
    const Handlers& handlers() const { return m_handlers; }

    // Runs a script in the main frame when none is given.
    void evaluateJavaScript(std::string script, std::optional<platform::FrameInfo>, platform::ContentWorld,
        JavaScriptCompletion = nullptr) override;

    // Settings applied to the configuration and the web view, when it is built and before each
    // main-frame navigation with the address being opened.
    void applyConfigurationSettings(platform::WebViewConfiguration&, const std::optional<platform::URL>&);
    void applyWebViewSettings(platform::WebView&, const std::optional<platform::URL>&);
    void updateGestureRecognizers();
    void applyDragSupport();
    // The user lets pages be dragged out of the tab ("supportDragForBrowser").
    bool supportsDrag() const { return m_supportsDrag; }
    const std::map<std::string, std::shared_ptr<platform::GestureRecognizer>>& customGestureRecognizers() const
    {
        return m_customGestureRecognizers;
    }

    // Page tools.
    int textSize() const;
    void setTextSize(int percent) override;
    void applyTextSize(int percent, bool useStored);
    void showSourceCode(std::function<void(std::optional<std::string>)>);
    void evaluateScriptIfHostMatches(std::string script, const std::optional<std::vector<std::string>>& patterns) override;
    void startReaderMode();
    void runAutorunModules();
    void applyDarkMode();
    void dataDetectorInfo(std::optional<std::string> element, std::function<void(std::string type, std::string text)>);
    const std::optional<std::pair<std::string, std::string>>& dataDetector() const { return m_dataDetector; }
    void startFindInPage(platform::View* sourceView);
    const std::string& findSessionSearchTerm() const { return m_findSessionSearchTerm; }
    int findSessionIndex() const { return m_findSessionIndex; }

    // Loading. `fromUserInput`: the address came from the user's own hands (typed, a bookmark);
    // only such an address may run a "javascript:" script.
    void load(const WebURL&, std::optional<std::string> title = std::nullopt, bool purged = false,
        std::optional<platform::Data> state = std::nullopt, bool fromUserInput = false);
    void loadURL(const platform::URL&, std::optional<std::string> title, bool purged, std::optional<platform::Data> state);
    void loadHTMLString(std::string html, std::optional<platform::URL> baseURL);
    void loadRequest(platform::URLRequest);
    void redirect(const platform::URL&);
    void loadAfterDelay(platform::URLRequest, URLDestionation);
    void resetPageLoadOptions();
    // Releases the web view and its engine process; the tab keeps its address, title and history
    // and makes a new web view when it is shown again.
    void purge();
    // Makes the web view a purged or deferred tab lacks and brings its page back.
    void restorePurgedState();
    void reload(bool fromOrigin = false, bool mustLoadImages = false, bool withoutFilters = false, bool resetCrashCount = false);
    void stopLoading();
    void goBack();
    void goForward();
    // Goes to a page of the back or forward list, several steps at once.
    void goToBackForwardItem(const platform::BackForwardListItem&);
    std::vector<std::shared_ptr<platform::BackForwardListItem>> backList() const;
    std::vector<std::shared_ptr<platform::BackForwardListItem>> forwardList() const;
    std::optional<platform::URL> rewrittenURL() const;
    std::string suggestedFileName() const;
    void loadHomePage();
    // The kiosk's home page: the "homePage" setting with "https://" before a bare host; the
    // settings' factory home page when the setting is missing.
    static std::string homePageText(const Settings&);
    void resetIdleTimer();
    void startForcedTimer();

    // The session of the tab's own requests (probes, site facts, page-script requests, installs):
    // through the user's proxy, and for a private tab without any cookie.
    platform::URLSession& urlSession();

    // The load events and the pages shown instead of a failed load.
    void showErrorPage(const platform::NavigationError&, const std::optional<platform::URL>& failedURL);
    void showBlockedPage(const std::optional<platform::URL>&);
    void showFeedPage(const platform::URL&, const std::optional<platform::Error>&);
    // Asks the server whether the address is a feed: the feed page when it is, else the error page.
    void probeFailedAddress(const std::optional<platform::URL>&, const platform::Error&);
    // Frame bookkeeping of the navigation decisions: a main frame (or none) starts a new page.
    void recordFrame(const std::optional<platform::FrameInfo>&, const std::optional<platform::URL>&);
    void clearLoadingFlags();
    // "error:status=<code>&msg=<description>&url=<address>", both texts query-encoded without "&" and "=".
    static std::string errorPageAddress(const std::optional<platform::URL>& failedURL, const std::optional<platform::Error>&);

    // Hands an address to the app the desktop opens it with. When that fails and a failure format
    // is given (a text key whose text takes the address), a notification says so.
    void openInOtherApp(const platform::URL&, std::optional<std::string> failureFormat = std::nullopt);

    // Page tools run after a load: access keys, auto-click, text markers, hidden elements.
    void loadAccessKeys();
    void runAutoClick();
    void restoreTextMarkers();
    void applyHiddenElements();

    // State the loading, the decisions and the page tools share.
    PageLoadOptions& pageLoadOptions() { return m_pageLoadOptions; }
    int crashCount() const { return m_crashCount; }
    const std::optional<platform::URL>& crashURL() const override { return m_crashURL.get(); }
    const std::optional<std::string>& crashTitle() const { return m_crashTitle.get(); }
    bool isLoadingMainFrame() const { return m_isLoadingMainFrame; }
    void setLoadingMainFrame(bool loading) { m_isLoadingMainFrame = loading; }
    bool isLoadingHTML() const { return m_isLoadingHTML; }
    void setLoadingHTML(bool loading) { m_isLoadingHTML = loading; }
    bool wasRedirected() const { return m_wasRedirected; }
    void setWasRedirected(bool redirected) { m_wasRedirected = redirected; }
    const std::optional<platform::URL>& redirectedURL() const { return m_redirectedURL; }
    int redirectedURLCount() const { return m_redirectedURLCount; }
    void setRedirectedURLCount(int count) { m_redirectedURLCount = count; }
    bool activateReadNow() const { return m_activateReadNow; }
    bool isStateUpdate() const { return m_isStateUpdate; }
    void setStateUpdate(bool update) { m_isStateUpdate = update; }
    bool mustStayInViewHierarchy() const { return m_mustStayInViewHierarchy; }
    void setMustStayInViewHierarchy(bool stay) { m_mustStayInViewHierarchy = stay; }
    const std::string& filterHash() const { return m_filterHash; }
    void setFilterHash(std::string hash) { m_filterHash = std::move(hash); }
    // Shown where the page would be while the page's rule lists take long to come (large lists
    // being compiled); none otherwise.
    platform::View* preparingFiltersNotice() const { return m_preparingFiltersNotice.get(); }
    static constexpr double kPreparingFiltersNoticeDelay = 1.0;
    const std::optional<platform::HTTPHeaderFields>& pageHTTPHeaders() const { return m_pageHTTPHeaders; }
    void setPageHTTPHeaders(std::optional<platform::HTTPHeaderFields> headers) { m_pageHTTPHeaders = std::move(headers); }
    std::vector<std::optional<platform::FrameInfo>>& allFrames() { return m_allFrames; }
    const std::optional<platform::URL>& mainFrameURL() const { return m_mainFrameURL; }
    void setMainFrameURL(std::optional<platform::URL> url) { m_mainFrameURL = std::move(url); }
    const std::optional<platform::URL>& favIconUrl() const override { return m_favIconUrl; }
    void setFavIconUrl(std::optional<platform::URL> url) { m_favIconUrl = std::move(url); }
    const std::shared_ptr<platform::Image>& favIcon() const { return m_favIcon; }
    void setFavIcon(std::shared_ptr<platform::Image>);
    const std::optional<std::vector<platform::Dictionary>>& rssFeeds() const override { return m_rssFeeds; }
    void setRSSFeeds(std::optional<std::vector<platform::Dictionary>>);
    bool voiceOverEnabled() const { return m_voiceOverEnabled; }

    // The decisions of a page load (BrowserTabViewActionPolicy.cpp and the files named above).
    // The browser's own menu popover (the page menu, or the window's menu of a link) is shown
    // over the page: the page follows no link meanwhile and gets no edit menu over it. Read
    // from what is presented, so it cannot outlive the popover however that goes.
    bool isContextualMenuShown() const;
    // Addresses the tab does not simply load (BrowserTabViewSpecialAddresses.cpp): nothing when
    // the navigation goes its normal way; else it is cancelled, and with `load` and a
    // replacement that address loads instead. `isUserActivated`: the person following a link
    // or the app itself asked for the load, not a page's script or frame.
    struct SpecialAddressOutcome {
        bool load { false };
        std::optional<platform::URL> replacement;
    };
    std::optional<SpecialAddressOutcome> handleSpecialAddress(const platform::URL&, const std::optional<platform::URL>& source,
        platform::NavigationType, bool isMainFrame, bool isUserActivated);
    static bool handlesSchemeItself(const platform::URL&);
    // The product's page on the store's web site, in a new tab.
    void showAppStoreProduct(const platform::URL&);
    static constexpr int kMaximumRewrites = 5;

    // Downloads the web view starts (BrowserTabViewDownloads.cpp).
    void handleWebViewDownload(const std::shared_ptr<platform::Download>&);

    // Page scripts (BrowserTabViewScriptMessages.cpp): the referrer sent with what a script
    // asks to fetch or download.
    std::optional<platform::URL> scriptRequestReferrer(const platform::URL& target) const;

    // NavigationDelegate: the page-load events (BrowserTabViewLifecycle.cpp).
    void didStartProvisionalNavigation(platform::WebView&, platform::Navigation*) override;
    void didCommitNavigation(platform::WebView&, platform::Navigation*) override;
    void didFinishNavigation(platform::WebView&, platform::Navigation*) override;
    void didFailProvisionalNavigation(platform::WebView&, platform::Navigation*, const platform::NavigationError&) override;
    void didFailNavigation(platform::WebView&, platform::Navigation*, const platform::NavigationError&) override;
    void webContentProcessDidTerminate(platform::WebView&) override;
    void webContentProcessDidExceedMemoryLimit(platform::WebView&) override;

    // NavigationDelegate: the decisions of a page load.
    void decidePolicyForNavigationAction(platform::WebView&, const platform::NavigationAction&,
        const platform::WebpagePreferences&, platform::NavigationActionDecisionHandler) override;
    void decidePolicyForNavigationResponse(
        platform::WebView&, const platform::NavigationResponse&, platform::NavigationResponseDecisionHandler) override;
    void didReceiveAuthenticationChallenge(
        platform::WebView&, const platform::URLAuthenticationChallenge&, platform::AuthChallengeCompletion) override;
    void shouldAllowDeprecatedTLS(
        platform::WebView&, const platform::URLAuthenticationChallenge&, std::function<void(bool)>) override;
    void navigationActionDidBecomeDownload(
        platform::WebView&, const platform::NavigationAction&, const std::shared_ptr<platform::Download>&) override;
    void navigationResponseDidBecomeDownload(
        platform::WebView&, const platform::NavigationResponse&, const std::shared_ptr<platform::Download>&) override;

    // ScriptMessageHandler: the page bridge (BrowserTabViewScriptMessages.cpp).
    void didReceiveScriptMessage(platform::UserContentController&, const platform::ScriptMessage&) override;

    // Page scripts, capture, zoom and scroll commands, and what pages ask of the interface
    // (BrowserTabViewMarkers.cpp, BrowserTabViewCapture.cpp, BrowserTabViewZoom.cpp,
    // BrowserTabViewPermissions.cpp).
    // Text markers, element hiding, selection tools.
    void addTextMarker(std::string_view colour);
    void removeTextMarkers(bool all);
    void showAllHiddenElements();
    void startElementHiding();
    void previewElementHiding(int level);
    void resetElementHiding(int count);
    void hideSelectedElement(int level, int count, HideElementType);
    void selectTextBlock(bool copy);
    void selectAllText(bool copy);
    void textSelection(std::function<void(std::optional<std::string>)>);
    using LinkList = std::vector<std::map<std::string, std::string>>;
    void allLinks(std::function<void(LinkList)>);
    // The addresses of a page's loaded resources (the outcome of the filter screens' script)
    // that belong to other sites, in order.
    static std::vector<std::string> foreignResources(const platform::URL& page, const platform::Expected<platform::Value>&);
    void performCommandWithText(std::string_view text, ToolbarItemType);
    // Capture: kind 1 the whole page, 3 a square thumbnail of the top of the view, any other the
    // visible area or the rectangle. The completion runs once, on the main loop.
    using ImageCompletion = std::function<void(std::shared_ptr<platform::Image>)>;
    void takeSnapshot(int kind, std::optional<platform::Rect>, bool fullResolution, ImageCompletion) override;
    // The picture the tab session kept of this tab, shown over a new web view until its page
    // has loaded, so a restored tab is not blank while the engine starts; nothing once it has.
    platform::ImageView* storedSnapshotView() const { return m_storedSnapshotView.get(); }
    bool screenShotTaskIsActive() const { return m_screenShotTaskIsActive; }
    // The page as PDF on the user's paper ("savePDFFormat": 1 A4, 2 US Letter, 0 the engine's own).
    void createPDF(std::function<void(std::optional<platform::Data>)>);
    // The page's type from the outcome of the "mime" script's mimeType().
    std::string pageMimeType(const platform::Expected<platform::Value>&) const;
    // The icon address a page reports: looked up, fetched when missing or an hour old, shown.
    void updateFavIcon(const std::string& address);
    void favIconChanged();

    // Zoom and scroll commands: whether the command can act now, and acting.
    // (zoomState and scrollState are the ShellTab overrides above.)
    void zoom(ToolbarItemType);
    // Back to the page's own size (the desktop's Ctrl+0).
    void resetZoom();
    void scroll(ToolbarItemType);

    // UIDelegate: windows, panels and permissions pages ask for.
    std::shared_ptr<platform::WebView> createWebView(platform::WebView&, const platform::WebViewConfiguration&,
        const platform::NavigationAction&, const platform::WindowFeatures&) override;
    void webViewDidClose(platform::WebView&) override;
    void runJavaScriptAlertPanel(platform::WebView&, const std::string&, const platform::FrameInfo&, std::function<void()>) override;
    void runJavaScriptConfirmPanel(platform::WebView&, const std::string&, const platform::FrameInfo&, std::function<void(bool)>) override;
    void runJavaScriptTextInputPanel(platform::WebView&, const std::string&, const std::optional<std::string>&,
        const platform::FrameInfo&, std::function<void(std::optional<std::string>)>) override;
    void requestMediaCapturePermission(platform::WebView&, const platform::SecurityOrigin&, const platform::FrameInfo&,
        platform::MediaCaptureType, std::function<void(platform::PermissionDecision)>) override;
    void requestDeviceOrientationAndMotionPermission(platform::WebView&, const platform::SecurityOrigin&,
        const platform::FrameInfo&, std::function<void(platform::PermissionDecision)>) override;
    // The title of a page's panel: the frame's host, the start page's name, else its address.
    std::string panelTitle(const platform::FrameInfo&) const;
    // A permission request waiting for its answer: the stored decision, storing one, answering the engine.
    struct PermissionRequest {
        std::string title;
        std::string message;
        std::function<std::optional<PermissionDecision>()> lookup;
        std::function<void(PermissionDecision)> store;
        std::function<void(platform::PermissionDecision)> decide;
    };
    void enqueuePermissionRequest(PermissionRequest);
    bool isHandlingPermissionRequests() const { return m_permissionRequests.has_value(); }

    // Page interaction: touches, gestures, menus, printing, selection actions, scrolling and
    // drops (BrowserTabViewGestures.cpp, BrowserTabViewContextMenu.cpp, BrowserTabViewPageMenu.cpp,
    // BrowserTabViewSelection.cpp, BrowserTabViewPrinting.cpp, BrowserTabViewScrolling.cpp,
    // BrowserTabViewDrops.cpp).
    // The answer of the element script for a point: "linkURL", "imageURL", "videoURL",
    // "buttonPath" and, for a point inside a subframe, "iframeData".
    using ElementReply = std::map<std::string, std::string>;
    using ElementReplyCompletion = std::function<void(platform::Expected<platform::Value>)>;
    // The last touch-down on the tab's window, in the web view's coordinates.
    const std::optional<platform::Point>& touchPoint() const { return m_touchPoint; }
    void setTouchPoint(std::optional<platform::Point> point) { m_touchPoint = point; }
    bool touchIsFinger() const { return m_touchIsFinger; }
    double touchTimestamp() const { return m_touchTimestamp; }
    double touchUpTimestamp() const { return m_touchUpTimestamp; }
    void performGestureAction(int touchCount, GestureType);
    // The short confirmation square of a command run by a gesture or a key.
    void showCommandFeedback(ToolbarItemType);
    // Asks the page's element script what lies at the touch point; false, without asking, when
    // not allowed or without a touch point. A reply that points into a subframe is asked again
    // there before the completion gets it.
    bool queryPageMenuItems(bool allowed, ElementReplyCompletion);
    // Whether a long press may show a menu now (the answer may come later).
    void contextMenuAllowed(std::function<void(bool)>);
    static std::optional<ElementReply> elementReply(const platform::Expected<platform::Value>&);
    // The menu of the element under a long press; nothing when the user's lists give none.
    std::shared_ptr<platform::Menu> makeElementMenu(const ContextualMenuSections&, const std::string& title,
        const std::optional<platform::URL>& link, const std::optional<platform::URL>& image,
        const std::optional<platform::URL>& video, const std::optional<std::string>& buttonPath);
    // The page menu: the tab's own popover for the element under the finger.
    bool hasPendingPageMenu() const { return m_contextualMenuItems.has_value() || m_contextualMenuTimer; }
    void cancelPendingPageMenu();
    void schedulePageMenu(ElementReply);
    void showPageMenu(const ElementReply&, std::optional<platform::URL> address);
    // The text-selection menu over selected text, shaped from the user's list.
    void buildMenuWithBuilder(platform::MenuBuilder&);
    void performTextSelectionCommand(ToolbarItemType);
    // What the person did with the selected text.
    void searchSelection();
    void translateSelection();
    void copySelectionWithAddress();
    void showSelectionQRCode();
    // The page's access keys as key commands; nothing when it has none or they are off.
    const std::optional<std::vector<std::shared_ptr<platform::KeyCommand>>>& accessKeyCommands() const
    {
        return m_accessKeyCommands;
    }
    void triggerAccessKey(const std::string& key);
    // The print dialog for the page, starting from the user's last print options.
    void printPage();
    void presentPrintController();
    // Who lays out the printed pages (their margins, headers and footers) for a user, the page's
    // address and title; the app installs it at start. Without one the engine prints alone.
    using PrintRendererMaker = std::function<std::shared_ptr<platform::PrintPageRenderer>(
        User*, std::optional<std::string> url, std::optional<std::string> title)>;
    static void setPrintRendererMaker(PrintRendererMaker);
    // Scrolling: how far the page is pulled past its left (negative) or right edge.
    double horizontalOverscroll() const;
    platform::View* pullLabel() const { return m_pullScrollViewOptions.label.get(); }
    void endPullGesture();
    // Drops of links, texts and files on the page or its tab button.
    bool canHandleDrop(const platform::DropSession&) override;
    platform::DropProposal dropSessionDidUpdate(const platform::DropSession&) override;
    void performDrop(const platform::DropSession&) override;

    // ScrollViewDelegate
    void scrollViewWillBeginDragging(platform::ScrollView&) override;
    void scrollViewDidScroll(platform::ScrollView&) override;
    void scrollViewWillEndDragging(platform::ScrollView&, platform::Point velocity, platform::Point& target) override;
    void scrollViewDidEndDragging(platform::ScrollView&, bool willDecelerate) override;
    void scrollViewWillBeginDecelerating(platform::ScrollView&) override;
    void scrollViewDidEndDecelerating(platform::ScrollView&) override;
    void scrollViewDidZoom(platform::ScrollView&) override;
    // UIDelegate: the long-press menu of the engine.
    void contextMenuConfigurationForElement(platform::WebView&, const platform::ContextMenuElementInfo&,
        std::function<void(std::shared_ptr<platform::ContextMenuConfiguration>)>) override;
    void contextMenuWillPresent(platform::WebView&) override;
    void contextMenuWillCommit(platform::WebView&, const platform::ContextMenuElementInfo&) override;
    void buildSelectionMenu(platform::WebView&, platform::MenuBuilder& builder) override { buildMenuWithBuilder(builder); }

private:
    friend class BrowserTabViewAccess;

    // Whether the pane's privacy shield covers the tab: its user is still to give the password.
    bool isPaneCovered() const;
    // Page scripts, capture, zoom and scroll commands, requests of pages.
    void showElementHidingPanel(int count);
    JavaScriptCompletion storingMarkers();
    void copySelection();
    platform::ViewController* panelPresenter() const;
    void pageDidAskForDialog();
    void processPermissionRequests();
    static void answerPermissionRequest(const std::weak_ptr<BrowserTabView>&, std::optional<int> index, const PermissionRequest&);
    std::optional<platform::Point> m_touchPoint;
    // The touch point in the page's own coordinates (CSS pixels of its document); nothing
    // without a touch point or a web view.
    std::optional<platform::Point> touchPointInPage() const;
    std::optional<std::deque<PermissionRequest>> m_permissionRequests;
    void finishSnapshot(const ImageCompletion&, std::shared_ptr<platform::Image>);
    void showStoredSnapshot();
    void hideStoredSnapshot();
    void captureWholePage(bool fullResolution, ImageCompletion);
    void captureThumbnail(ImageCompletion);
    void downloadFavIcon(bool checkAddress);
    void pageReportedFavIcon(const std::string& address);
    bool m_screenShotTaskIsActive { false };
    // The steps of a whole-page capture under way.
    std::shared_ptr<void> m_captureChain;

    BrowserTabView(User*, std::weak_ptr<BrowserTabController>, Options&);
    void setUp(Options&);
    // Calls the handler on the tab for each notice of that name while the tab lives.
    void observeNotification(std::string_view name, void (BrowserTabView::*handler)(const platform::Notification&));
    bool leavesViewHierarchyWhenInactive() const;
    void placeInContainer(platform::View&);
    static bool isStartPageScheme(const std::optional<platform::URL>&);
    void didEnterBackground(const platform::Notification&);
    void voiceOverStatusChanged(const platform::Notification&);

    // Configuration (BrowserTabViewConfiguration.cpp).
    void setupWebView(std::optional<platform::WebViewConfiguration>);
    // The tab's web view, made first when it has none (a deferred or purged tab); nothing once
    // the tab is torn down.
    platform::WebView* ensureWebView();
    // Disconnects and drops the web view, as tear-down does, but keeps the tab.
    void releaseWebView();
    // Runs a script of the app's own on the tab's page. A tab not shown since the start (or
    // purged) has no page: the script brings it back and runs once it has loaded.
    void evaluateOnPage(std::string script, JavaScriptCompletion);
    // Runs the scripts that waited for the page, or tells them it did not come.
    void finishScriptsAwaitingPage(bool loaded);
    // Stops the web view and unhooks the tab from it: no delegate call reaches the tab after.
    void disconnectWebView();
    static std::optional<std::string> scriptResource(std::string_view name);
    // A file's text; nothing when there is no path or the file cannot be read.
    static std::optional<std::string> textOfFile(const std::optional<std::filesystem::path>&);
    static platform::GestureRecognizer::Direction swipeDirection(GestureType);
    void addBundleScript(std::string_view name, bool mainFrameOnly, const platform::ContentWorld&, platform::WebViewConfiguration&);
    void observeWebView();

    // Observation (BrowserTabViewObservation.cpp).
    void observeValue(platform::WebViewProperty);
    void urlDidChange();
    void titleDidChange();
    void fullscreenStateDidChange();
    void restartLoadingFlagsTimer(bool isLoading);

    // Settings (BrowserTabViewSettings.cpp).
    void applyPrivacyScripts(platform::WebViewConfiguration&, const Settings&);
    void trackFindSession();

    // Load events (BrowserTabViewLifecycle.cpp).
    void nudgeCookieCleaner();
    void recordFinishedPage();
    static std::optional<platform::URL> failedAddress(const platform::NavigationError&);
    void openUnsupportedAddress(const platform::URL&, const platform::NavigationError&);

    // Loading (BrowserTabViewLoading.cpp).
    void prepareKioskTimers();
    void kioskExitNotification(const platform::Notification&);
    void loadFileURL(const platform::URL&);
    std::optional<platform::URL> fileReadAccessFolder(const platform::URL& fileURL) const;
    void refuseFileLoad(const platform::URL&);
    bool isKioskTab() const;
    void scheduleAfterDelay(double seconds, std::function<void(BrowserTabView&)>);

    // The decisions of a page load.
    bool takeAppLoad(const platform::URL&);
    // What a navigation's decision does once the exception groups answered (0 none, 1 block, 2 let
    // it load without filters); the question is the engine's, still waiting for the answer.
    struct NavigationQuestion {
        platform::NavigationAction action;
        platform::WebpagePreferences preferences;
        platform::NavigationActionDecisionHandler decisionHandler;
        bool isMainFrame { false };
        bool isAppLoad { false };
    };
    void decideAfterExceptions(int exceptionDecision, NavigationQuestion);
    // Whether the policy weighs the privacy headers for a main-frame navigation of this kind.
    bool considersPrivacyHeaders(platform::NavigationType, const platform::URL& target) const;
    // The privacy headers the policy would add to a main-frame load the tab starts itself;
    // none when it would let the load go as it is.
    std::optional<PrivacyHeaders> privacyHeadersForOwnLoad(const platform::URL& target) const;
    // Starts a main-frame load of the tab's own, with the privacy headers the policy would
    // otherwise add by cancelling it and loading it again.
    void loadPage(platform::URLRequest);
    // Restores a stored history and loads its current page with the privacy headers, where the
    // policy would add them to the engine's load of it; false (nothing done) elsewhere.
    bool loadRestoredPage(const platform::Data& state, const platform::URL& address);
    bool startFilterSubscription(const platform::URL& link);
    bool startFileInstall(const platform::URL& link, bool isModule);
    // Downloads a module file and hands it to the modules, which ask before installing it.
    void installModuleFile(const platform::URL& file);
    void performScriptRequest(const ScriptMessageRequests::Log&, const platform::ContentWorld&);
    void performScriptRequest(const ScriptMessageRequests::Print&, const platform::ContentWorld&);
    void performScriptRequest(const ScriptMessageRequests::AddSearchHistory&, const platform::ContentWorld&);
    void performScriptRequest(const ScriptMessageRequests::ReaderSetting&, const platform::ContentWorld&);
    void performScriptRequest(const ScriptMessageRequests::OpenWindow&, const platform::ContentWorld&);
    void performScriptRequest(const ScriptMessageRequests::FavIcon&, const platform::ContentWorld&);
    void performScriptRequest(const ScriptMessageRequests::Feeds&, const platform::ContentWorld&);
    void performScriptRequest(const ScriptMessageRequests::OpenFile&, const platform::ContentWorld&);
    void performScriptRequest(const ScriptMessageRequests::Prompt&, const platform::ContentWorld&);
    void performScriptRequest(const ScriptMessageRequests::Alert&, const platform::ContentWorld&);
    void performScriptRequest(const ScriptMessageRequests::Clipboard&, const platform::ContentWorld&);
    void performScriptRequest(const ScriptMessageRequests::Command&, const platform::ContentWorld&);
    void performScriptRequest(const ScriptMessageRequests::Download&, const platform::ContentWorld&);
    void performScriptRequest(const ScriptMessageRequests::OpenApp&, const platform::ContentWorld&);
    void performScriptRequest(const ScriptMessageRequests::HTTPRequest&, const platform::ContentWorld&);

    // The tab button and the window's view of the tab.
    void refreshTabButtonState();

    std::shared_ptr<platform::WebView> m_webView;
    std::weak_ptr<User*> m_user;
    User* m_userPointer { nullptr };
    std::weak_ptr<BrowserTabController> m_browserController;
    std::string m_id;
    std::uint64_t m_idRevision { 0 };
    bool m_isPinned { false };
    bool m_isPrivate { false };
    bool m_isTornDown { false };
    bool m_supportsDrag { false };

    std::unique_ptr<platform::Timer> m_idleTimer;
    std::unique_ptr<platform::Timer> m_forcedTimer;
    int m_crashCount { 0 };
    PageDialogs m_pageDialogs;
    // The address and title of the page, kept for a tab without web view; with the expected title
    // they are all that its session record is made of.
    TabRecordPart<std::optional<platform::URL>> m_crashURL;
    TabRecordPart<std::optional<std::string>> m_crashTitle;
    // The title the tab was asked to load its address with (a restored tab's stored title): the
    // tab shows it, not the bare host, until the page names itself or its load ends.
    TabRecordPart<std::optional<std::pair<platform::URL, std::string>>> m_expectedTitle;
    std::string m_filterHash;
    // The rule-list requests under way, and what the tab shows while they take long.
    std::size_t m_ruleListRequests { 0 };
    std::unique_ptr<platform::Timer> m_preparingFiltersTimer;
    std::shared_ptr<platform::View> m_preparingFiltersNotice;
    PageLoadOptions m_pageLoadOptions;
    std::map<std::string, std::shared_ptr<platform::GestureRecognizer>> m_customGestureRecognizers;
    std::optional<platform::Data> m_purgedState;
    // A restored history whose page is on its way: until the page arrives the web view holds
    // only the items before it, and the history the tab saves is the one it was restored from.
    struct RestoredState {
        platform::Data state;
        // The web view's history as the restore left it; a change of it means the page arrived
        // or another took its place.
        std::uint64_t historyRevision;
    };
    std::optional<RestoredState> m_restoredState;
    // Counts the web views the tab made and released, so that a new web view's history revisions
    // never match one the session already wrote for an earlier one.
    std::uint64_t m_webViewGeneration { 0 };
    std::optional<platform::URL> m_redirectedURL;
    int m_redirectedURLCount { 0 };
    bool m_activateReadNow { false };
    std::shared_ptr<platform::View> m_privateTabShieldView;
    std::optional<int> m_dnt;
    std::optional<bool> m_dns;
    std::optional<bool> m_disableText;
    bool m_mustStayInViewHierarchy { false };
    std::optional<platform::HTTPHeaderFields> m_pageHTTPHeaders;
    bool m_isLoadingMainFrame { false };
    bool m_isLoadingHTML { false };
    bool m_wasRedirected { false };
    std::unique_ptr<platform::Timer> m_resetLoadingFlagsTimer;
    bool m_voiceOverEnabled { false };
    std::unique_ptr<platform::Timer> m_voiceOverLoadStatusTimer;
    std::optional<std::pair<std::string, std::string>> m_dataDetector;
    std::vector<std::optional<platform::FrameInfo>> m_allFrames { std::nullopt };
    std::optional<platform::URL> m_mainFrameURL;
    std::optional<platform::URL> m_favIconUrl;
    std::optional<std::vector<platform::Dictionary>> m_rssFeeds;
    Handlers m_handlers;
    bool m_isStateUpdate { false };
    std::string m_findSessionSearchTerm;
    int m_findSessionIndex { -1 };
    bool m_isPurged { false };
    bool m_waitsForPerson { false };
    bool m_isLoadHeld { false };
    // A reload asked for while the pane was covered, with its arguments.
    struct HeldReload {
        bool fromOrigin;
        bool mustLoadImages;
        bool withoutFilters;
        bool resetCrashCount;
    };
    std::optional<HeldReload> m_heldReload;
    // The tab's user has an exit gesture, which the tab watches for.
    bool m_watchesExitGesture { false };
    // The current web view has finished a page: before that its picture is blank.
    bool m_hasLoadedPage { false };
    std::shared_ptr<platform::ImageView> m_storedSnapshotView;
    platform::EdgeInsets m_obscuredInsets;
    std::shared_ptr<platform::Image> m_favIcon;
    bool m_isReaderModeRunning { false };
    // The address of the load the tab last asked its web view for, until the engine asks about it.
    std::optional<platform::URL> m_appLoadURL;
    // The address of a page the tab made itself (feed, blocked) while the engine loads it: its
    // own response is never taken for a feed again.
    std::optional<platform::URL> m_ownPageURL;
    // Rewrites of one navigation, each following the one before.
    int m_rewriteCount { 0 };

    std::vector<std::unique_ptr<platform::ObserverToken>> m_webViewObservers;
    std::vector<std::unique_ptr<platform::ObserverToken>> m_notificationObservers;
    std::vector<std::unique_ptr<platform::Timer>> m_delayedWork;
    // The one waiting load of the tab's own page (a reissued or redirected request): a newer
    // load the person starts, or a newer redirect, replaces it instead of being replaced by it.
    std::unique_ptr<platform::Timer> m_delayedLoad;
    std::vector<std::pair<std::string, JavaScriptCompletion>> m_scriptsAwaitingPage;
    std::unique_ptr<platform::Timer> m_findSessionTimer;
    std::shared_ptr<platform::URLSession> m_urlSession;
    std::shared_ptr<TabButton> m_tabButton;

    // Page interaction: touches, gestures, menus, printing, selection actions, scrolling and drops.
    void observeTouches();
    void touchDownNotification(const platform::Notification&);
    void touchUpNotification(const platform::Notification&);
    void touchMoveNotification(const platform::Notification&);
    void shakeNotification(const platform::Notification&);
    void memoryNotification(const platform::Notification&);
    bool isOwnWindowNotification(const platform::Notification&) const;
    bool browserControllerPresents() const;
    void clearMenuState();
    void tapRecognized(int fingers);
    void swipeRecognized(int fingers, GestureType);
    ContextualMenuSections contextualMenuSections(const std::optional<platform::URL>& link,
        const std::optional<platform::URL>& image, const std::optional<platform::URL>& video,
        const std::optional<std::pair<std::string, std::string>>& dataDetector, bool hasButton);
    void openLinkAtTouch(ToolbarItemType);
    void followFrameQuery(platform::Expected<platform::Value> reply, double x, double y, ElementReplyCompletion);
    void pageMenuCheck();
    void receivePageMenuReply(const platform::Expected<platform::Value>&);
    void presentPageMenu(std::optional<std::pair<std::string, std::string>> dataDetector,
        const std::optional<platform::URL>& link, const std::optional<platform::URL>& image,
        const std::optional<platform::URL>& video, const std::optional<std::string>& buttonPath);
    void deliverContextMenu(const platform::ContextMenuElementInfo&, bool allowed, std::optional<ElementReply>,
        std::shared_ptr<platform::ViewController> preview,
        std::function<void(std::shared_ptr<platform::ContextMenuConfiguration>)>);
    void translate(std::string text, std::string language);
    // The page's rule lists for a main-frame load, the tab telling the person when they take long.
    void askForPageRuleLists(bool applyFilters, bool mustLoadImages, std::function<void(std::string)> completion);
    void showPreparingFiltersNotice();
    void showPullLabel(const std::string& text, bool rotated, double offset);
    void removePullLabel();
    void prepareNeighbourTab(int direction);
    void finishTabSwitch(int direction);
    void reportScrollingToWatch();
    bool pullSetting(std::string_view key) const;
    void openDroppedAddress(const WebURL&, const std::shared_ptr<bool>& isFirst);

    struct PullScrollViewOptions {
        std::shared_ptr<platform::View> label;
        bool reloadTracking { false };
        bool tabsTracking { false };
        bool canCreateTab { false };
        std::shared_ptr<BrowserTabView> leftTab;
        std::shared_ptr<BrowserTabView> rightTab;
        bool stopScrolling { false };
        int didScrollFlag { 0 };
    };
    bool m_touchIsFinger { true };
    double m_touchTimestamp { 0 };
    double m_touchUpTimestamp { 0 };
    std::optional<ElementReply> m_contextualMenuItems;
    // The link's live preview, for the page menu that follows.
    std::shared_ptr<platform::ViewController> m_pagePreview;
    std::unique_ptr<platform::Timer> m_contextualMenuInitTimer;
    std::unique_ptr<platform::Timer> m_contextualMenuTimer;
    std::optional<std::vector<std::shared_ptr<platform::KeyCommand>>> m_accessKeyCommands;
    PullScrollViewOptions m_pullScrollViewOptions;
    double m_scrollStartYOffset { 0 };
};

// What a drop makes of a dropped text: a web, file or mail address as it is, any other text a
// page titled "Text" that shows it.
std::optional<WebURL> droppedTextAddress(std::string_view text);
// Where a dropped file is kept: its suggested name with the type's extension (else the received
// file's name), made one plain file name inside the folder; nothing when no name is left.
std::optional<std::filesystem::path> droppedFileDestination(const std::filesystem::path& folder,
    const std::optional<std::string>& suggestedName, std::string_view extension, const std::filesystem::path& received);

// The position of the first script whose source begins with the prefix; nothing when none does.
std::optional<std::size_t> userScriptIndex(const std::vector<platform::UserScript>&, std::string_view prefix);

} // namespace vu
