// The events of a page load, and the pages the tab makes itself: the error page, the blocked
// page and the feed page.

#include "browser/tab/BrowserTabView.h"

#include "users/ContainerFilePaths.h"
#include "browser/tab/BrowserTabController.h"
#include "browser/tab/FeedResource.h"
#include "browser/tab/TabSchemes.h"
#include "ui/shell/TabServices.h"
#include "foundation/locale/LocaleManager.h"
#include "foundation/locale/LocalizedString.h"
#include "foundation/text/HTMLEntities.h"
#include "foundation/text/TextReplacement.h"
#include "models/loading/LoadingStores.h"
#include "models/loading/WebStorage.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/URLCharacterSet.h"
#include "platform/net/HTTPURLResponse.h"
#include "platform/net/URLError.h"
#include "platform/net/URLSession.h"
#include "platform/net/URLSessionDataTask.h"
#include "platform/runloop/RunLoop.h"
#include "platform/web/NavigationError.h"
#include "platform/web/WebKitError.h"
#include "ui/controls/SoundManager.h"
#include "users/Settings.h"
#include "users/User.h"

namespace vu {

namespace {

    constexpr double kVoiceOverTickInterval = 0.5;
    constexpr double kRecordFinishedPageDelay = 0.05;
    constexpr double kReaderModeDelay = 0.2;
    constexpr double kProbeTimeout = 15;
    // More terminations of the page's process in a row than this and the tab stops reloading it.
    constexpr int kMaximumCrashReloads = 2;

    // Codes of the engine's own domain that a committed load's failure lets pass: a load blocked by
    // a content filter of the system or by its restrictions.
    constexpr int kFrameLoadBlockedByContentFilter = 105;
    constexpr int kFrameLoadBlockedByRestrictions = 310;

    // The query characters that may stand unencoded in an error page address, without the two that
    // separate its parameters.
    constexpr platform::URLCharacterSet kErrorParameterAllowed
        = platform::URLCharacterSet::urlQueryAllowed().removing("&=");

} // namespace

// Packs code, message and address into one address whose parameters are split by "&" and "=". Both
// are encoded inside values, so a failed address containing "x=1&y=2" carries "x%3D1%26y%3D2" and
// cannot add parameters. Without an error the status is 0 and the message is empty.
std::string BrowserTabView::errorPageAddress(
    const std::optional<platform::URL>& failedURL, const std::optional<platform::Error>& error)
{
    int code = error ? error->code : 0;
    std::string message = error ? error->message : std::string();
    std::string address = failedURL ? failedURL->absoluteString() : std::string();
    return "error:status=" + std::to_string(code) + "&msg=" + platform::percentEncode(message, kErrorParameterAllowed)
        + "&url=" + platform::percentEncode(address, kErrorParameterAllowed);
}

// MARK: - Load events

void BrowserTabView::didStartProvisionalNavigation(platform::WebView&, platform::Navigation*)
{
    setFavIcon(nullptr);
    updateTabButton();
    m_favIconUrl.reset();
    setRSSFeeds(std::nullopt);
    m_isReaderModeRunning = false;
    // A timer that is already ticking is kept, so a further start during the same wait does not
    // restart the rhythm. Finishing, failing or losing the page's process stops it.
    if (m_voiceOverEnabled && !m_voiceOverLoadStatusTimer) {
        m_voiceOverLoadStatusTimer = platform::RunLoop::main().scheduleRepeatingTimer(
            platform::RunLoop::Duration(kVoiceOverTickInterval), [] { SoundManager::playTick(); });
    }
    // A page menu asked for on the page that goes would show the old page's element.
    cancelPendingPageMenu();
}

void BrowserTabView::didCommitNavigation(platform::WebView&, platform::Navigation*)
{
    // Stays set until the load finishes or fails, or clearLoadingFlags runs.
    m_isLoadingMainFrame = true;
    m_pageDialogs.pageDidCommit();
}

void BrowserTabView::nudgeCookieCleaner()
{
    auto* owner = user();
    // Asks first whether the stores hold web storage for this user, and leaves a user without any
    // alone.
    if (owner && LoadingStores::shared().hasWebStorage(*owner))
        LoadingStores::shared().webStorage(*owner).nudgeCookieCleaner();
}

void BrowserTabView::didFinishNavigation(platform::WebView&, platform::Navigation*)
{
    m_isLoadingMainFrame = false;
    m_isLoadingHTML = false;
    // A finished page breaks the row of terminations, so only those without a finished or failed
    // load in between count towards the limit.
    m_crashCount = 0;
    m_expectedTitle.reset();
    m_voiceOverLoadStatusTimer.reset();
    m_hasLoadedPage = true;
    hideStoredSnapshot();
    // The start page's tile of the page is pictured with the page's icon address, so it waits
    // for the icon script's answer: the script's own message may come after the finished page
    // is recorded.
    evaluateJavaScript("getFavIcon()", std::nullopt, platform::ContentWorld::defaultClient(),
        [weak = weakTab(), page = url()](platform::Expected<platform::Value> icon) {
            auto tab = weak.lock();
            // If the tab has moved on to another address, the answer belongs to the earlier page
            // and must not set the new page's icon.
            if (!tab || tab->url() != page)
                return;
            if (icon && icon->string())
                tab->pageReportedFavIcon(*icon->string());
            // Runs even when the script failed or named no icon, so the tile is still pictured.
            // Private tabs leave no tile.
            if (!tab->m_isPrivate)
                TabServices::current().updateTileSnapshot(*tab);
        });
    evaluateJavaScript("getRSSFeeds()", std::nullopt, platform::ContentWorld::defaultClient());
    nudgeCookieCleaner();
    auto& services = TabServices::current();
    services.applyProceduralFilters(*this);
    scheduleAfterDelay(kRecordFinishedPageDelay, [](BrowserTabView& tab) { tab.recordFinishedPage(); });
    // The record scheduled above runs 0.05 s later and sees the flag as left here: a finished page
    // is saved with the tab unless the tab is purged.
    if (!m_isPurged)
        m_isStateUpdate = false;

    if (m_pageLoadOptions.reloadWhenFinished) {
        // Cleared before reloading; otherwise the next finish would find it set and reload without
        // end. The steps below wait for that second finish.
        m_pageLoadOptions.reloadWhenFinished = false;
        reload();
        return;
    }

    runAutorunModules();
    // Both are read once and shared by the custom scripts, the script filters and the form filling
    // below.
    auto* owner = user();
    auto address = url();
    if (owner && address) {
        if (auto scripts = services.customScriptsForURL(*owner, *address)) {
            for (auto& script : *scripts)
                evaluateJavaScript(std::move(script), std::nullopt, platform::ContentWorld::defaultClient());
        }
    }
    applyDarkMode();
    loadAccessKeys();
    applyTextSize(0, true);
    // The options last for one load. They are dropped only here, after the reload request among
    // them has been read above.
    resetPageLoadOptions();
    if (m_handlers.pageLoadFinished)
        m_handlers.pageLoadFinished();
    runAutoClick();
    if (owner && address) {
        if (auto filters = services.scriptFiltersForURL(*owner, *address)) {
            for (auto& script : *filters)
                evaluateJavaScript(std::move(script), std::nullopt, platform::ContentWorld::defaultClient());
        }
    }
    // Forms are filled unasked only outside private tabs, with the setting on, and when the user
    // has not required authentication for it.
    if (!m_isPrivate && owner && owner->settings().boolForKey("filloutForms", false)
        && !owner->settings().filloutFormsAuthentication()) {
        if (auto controller = browserController())
            services.fillForm(*this, controller->presentingViewController(), true);
    }
    if (m_activateReadNow) {
        // The request is used up by this page, so the next load does not open in reader mode by
        // itself. Markers and hidden elements are restored only when reader mode was not asked
        // for.
        m_activateReadNow = false;
        scheduleAfterDelay(kReaderModeDelay, [](BrowserTabView& tab) { tab.startReaderMode(); });
    } else {
        restoreTextMarkers();
        applyHiddenElements();
    }
    m_redirectedURL.reset();
    m_redirectedURLCount = 0;
    // Scripts that waited for the page are released last, after the steps above have been started,
    // and are told that the load succeeded.
    finishScriptsAwaitingPage(true);
}

void BrowserTabView::recordFinishedPage()
{
    // Private tabs leave neither a visit nor a saved state.
    if (m_isPrivate)
        return;
    auto& services = TabServices::current();
    auto* owner = user();
    if (auto address = url(); owner && address)
        services.addVisit(*owner, *address, title());
    // The visit above is recorded even for a state update; only saving the tab is skipped for it.
    if (m_isStateUpdate || m_isPurged)
        return;
    if (auto controller = browserController())
        controller->saveTab(*this);
}

std::optional<platform::URL> BrowserTabView::failedAddress(const platform::NavigationError& error)
{
    return error.failingURL;
}

// Handles a load that failed before its page was committed. The order of the branches matters:
// cancellations and blocked loads are sorted out first, and only what is left can end in the error
// page.
void BrowserTabView::didFailProvisionalNavigation(
    platform::WebView&, platform::Navigation*, const platform::NavigationError& error)
{
    m_isLoadingHTML = false;
    // The page stays as it was (a stopped load, a download): its dialogs are the person's again.
    m_pageDialogs.pageDidChange();
    auto address = failedAddress(error);
    m_voiceOverLoadStatusTimer.reset();
    using platform::WebKitErrorCode;
    if (platform::isWebKitError(error.error, WebKitErrorCode::FrameLoadInterruptedByPolicyChange)
        || platform::isURLError(error.error, platform::URLErrorCode::Cancelled)) {
        // Nothing to show: the load was cancelled or replaced; scripts waiting for the page wait
        // for the load that replaces it.
    } else if (platform::isWebKitError(error.error, WebKitErrorCode::FrameLoadBlockedByContentRuleList)) {
        showBlockedPage(address);
    } else if (platform::isURLError(error.error, platform::URLErrorCode::UnsupportedURL)) {
        if (address)
            openUnsupportedAddress(*address, error);
    } else if (!address) {
        // Without an address there is nothing to hand to another app, so the error page is shown
        // with the address left empty.
        showErrorPage(platform::NavigationError { error.error, std::nullopt }, std::nullopt);
    } else if (m_webView->url() && *m_webView->url() == *address) {
        // The web view already stands at the failing address, so another app gets a chance before
        // the error page.
        openUnsupportedAddress(*address, error);
    } else {
        showErrorPage(error, address);
    }
    // Must name the same two errors as the first branch above: these keep the scripts waiting,
    // while every other failure releases them with false.
    if (!platform::isWebKitError(error.error, WebKitErrorCode::FrameLoadInterruptedByPolicyChange)
        && !platform::isURLError(error.error, platform::URLErrorCode::Cancelled))
        finishScriptsAwaitingPage(false);
    loadAccessKeys();
    if (m_handlers.pageLoadFinished)
        m_handlers.pageLoadFinished();
}

// Hands the address to another app only if there is a user, the setting permits it and the tab
// does not handle the scheme itself. Otherwise the error page is shown.
void BrowserTabView::openUnsupportedAddress(const platform::URL& address, const platform::NavigationError& error)
{
    auto* owner = user();
    if (owner && owner->settings().pageCanOpenApps() && !handlesSchemeItself(address)) {
        openInOtherApp(address);
        return;
    }
    showErrorPage(error, address);
}

// Handles a failure after the page was committed, so it undoes the same loading state as a
// finished load and also drops a pending reader mode request.
void BrowserTabView::didFailNavigation(
    platform::WebView&, platform::Navigation*, const platform::NavigationError& error)
{
    m_isLoadingMainFrame = false;
    m_isLoadingHTML = false;
    m_crashCount = 0;
    m_expectedTitle.reset();
    m_voiceOverLoadStatusTimer.reset();
    nudgeCookieCleaner();
    m_activateReadNow = false;
    m_redirectedURL.reset();
    m_redirectedURLCount = 0;

    auto address = failedAddress(error);
    using platform::WebKitErrorCode;
    int code = error.error.code;
    // A bare code means something only within its domain: 105 or 310 from another domain must not
    // be taken for a blocked load.
    bool isEngineError = error.error.domain == platform::kWebKitErrorDomain;
    if (platform::isWebKitError(error.error, WebKitErrorCode::FrameLoadBlockedByContentRuleList)) {
        showBlockedPage(address);
    } else if ((isEngineError && code == kFrameLoadBlockedByContentFilter)
        || platform::isWebKitError(error.error, WebKitErrorCode::PlugInWillHandleLoad)
        || platform::isURLError(error.error, platform::URLErrorCode::NoPermissionsToReadFile) || !address) {
        // Nothing to show.
    } else if (platform::isWebKitError(error.error, WebKitErrorCode::CannotShowMIMEType)
        || platform::isWebKitError(error.error, WebKitErrorCode::FrameLoadInterruptedByPolicyChange)) {
        if (address->scheme() == "about")
            return;
        // The engine could not show the content, which may still be a feed; the probe decides
        // between the feed page and the error page.
        probeFailedAddress(address, error.error);
    } else if ((isEngineError && code == kFrameLoadBlockedByRestrictions)
        || platform::isURLError(error.error, platform::URLErrorCode::UserCancelledAuthentication)
        || platform::isURLError(error.error, platform::URLErrorCode::Cancelled)) {
        // The user or the app stopped it.
    } else {
        showErrorPage(error, address);
    }
    // Here even a cancelled load ends the wait with false, unlike a provisional failure, where the
    // scripts go on waiting.
    finishScriptsAwaitingPage(false);
    loadAccessKeys();
    resetPageLoadOptions();
    if (m_handlers.pageLoadFinished)
        m_handlers.pageLoadFinished();
}

// In an active tab the first and second terminations in a row reload the page; the third makes the
// count exceed 2 and shows the error page.
void BrowserTabView::webContentProcessDidTerminate(platform::WebView&)
{
    ++m_crashCount;
    m_voiceOverLoadStatusTimer.reset();
    if (m_crashCount > kMaximumCrashReloads) {
        // The engine's process for the page ended again and again (or cannot start): the tab
        // says so rather than staying blank, and loads the page no more.
        if (isActive()) {
            auto address = url();
            auto error = platform::makeWebViewError(
                platform::WebViewErrorCode::WebContentProcessTerminated, localizedString("PageProcessKeptEnding"));
            showErrorPage(platform::NavigationError { std::move(error), address }, address);
        }
        return;
    }
    // Only the tab in use is reloaded at once; one in the background is marked purged instead.
    if (isActive())
        reload();
    else
        m_isPurged = true;
}

// Loading the page again would only grow it again: the tab says what became of it instead.
void BrowserTabView::webContentProcessDidExceedMemoryLimit(platform::WebView&)
{
    m_voiceOverLoadStatusTimer.reset();
    auto address = url();
    auto error = platform::makeWebViewError(
        platform::WebViewErrorCode::WebContentProcessTerminated, localizedString("PageUsedTooMuchMemory"));
    showErrorPage(platform::NavigationError { std::move(error), address }, address);
}

void BrowserTabView::clearLoadingFlags()
{
    m_resetLoadingFlagsTimer.reset();
    m_wasRedirected = false;
    m_isLoadingMainFrame = false;
}

// MARK: - Pages of the tab's own

void BrowserTabView::showErrorPage(
    const platform::NavigationError& error, const std::optional<platform::URL>& failedURL)
{
    // A copy, because a file address may be replaced below by the one that holds for the current
    // user. If none is found, the address stays as given.
    auto address = failedURL;
    if (address && address->isFileURL()) {
        if (auto rebased = fileURLForUser(*address, user()))
            address = rebased;
    }
    // If the composed text does not form an address, nothing is loaded and the tab keeps what it
    // shows.
    auto page = platform::URL::create(errorPageAddress(address, error.error));
    if (!page)
        return;
    if (!ensureWebView())
        return;
    m_webView->loadRequest(platform::URLRequest(*page, platform::URLRequestCachePolicy::UseProtocolCachePolicy, 60));
}

void BrowserTabView::showBlockedPage(const std::optional<platform::URL>& address)
{
    auto* owner = user();
    std::string addressText = address ? address->absoluteString() : std::string();
    std::optional<std::string> page;
    auto& locale = LocaleManager::shared();
    // With filters on, the page offers a link for loading without them. Otherwise the restricted
    // page is used, and no address is filled into it.
    if (owner && owner->settings().boolForKey("filtersEnabled", false)) {
        page = textOfFile(locale.localizedDocument("Filtered", "html", std::nullopt, nullptr, false));
        // The link loads the page once more without filters; escaped, no address can leave the attribute.
        if (page)
            replaceAll(*page, "%@", escapingHTML("nofilters-" + addressText));
    } else {
        page = textOfFile(locale.localizedDocument("FilteredRestricted", "html", std::nullopt, nullptr, false));
    }
    // These three are set before the load starts, so its events already find the page marked as
    // the tab's own.
    m_pageLoadOptions.loadsInternal = addressText;
    m_isLoadingHTML = true;
    m_ownPageURL = address;
    if (!ensureWebView())
        return;
    // If the document could not be read, the bare word "Filtered" is shown instead. The blocked
    // address serves as the base address.
    m_webView->loadHTMLString(page.value_or("Filtered"), address);
}

void BrowserTabView::probeFailedAddress(const std::optional<platform::URL>& address, const platform::Error& error)
{
    if (!address) {
        showErrorPage(platform::NavigationError { error, std::nullopt }, std::nullopt);
        return;
    }
    platform::URLRequest request(*address, platform::URLRequestCachePolicy::UseProtocolCachePolicy, kProbeTimeout);
    // HEAD asks for the headers alone: the content type is enough to recognise a feed, so no body
    // is fetched.
    request.setHTTPMethod("HEAD");
    std::weak_ptr<BrowserTabView> weak = weakTab();
    auto task = urlSession().dataTask(std::move(request),
        [weak, address = *address, error](std::optional<platform::Data>,
            std::shared_ptr<const platform::URLResponse> response, std::optional<platform::Error>) {
            // The answer is moved to the main run loop before the tab is looked up, so the tab is
            // used only there.
            platform::RunLoop::main().post([weak, address, error, response] {
                auto tab = weak.lock();
                if (!tab)
                    return;
                const auto* http = response ? response->httpResponse() : nullptr;
                // Only a status of exactly 200 can lead to the feed page. Any other answer, or
                // none within the 15 s timeout, falls through to the error page.
                if (http && http->statusCode() == 200) {
                    auto contentType = http->valueForHTTPHeaderField("Content-Type");
                    if (isFeedResource(address,
                            contentType ? std::optional<std::string_view>(*contentType) : std::nullopt, false)) {
                        // Called without an error, so the feed page receives an empty message and
                        // the code -1.
                        tab->showFeedPage(address, std::nullopt);
                        return;
                    }
                }
                // No feed here: the page says why the load failed, not what the probe found.
                tab->showErrorPage(platform::NavigationError { error, address }, address);
            });
        });
    task->resume();
}

void BrowserTabView::showFeedPage(const platform::URL& address, const std::optional<platform::Error>& error)
{
    auto path = platform::Bundle::main().pathForResource("RSSReader", "html");
    auto page = textOfFile(path);
    if (!page)
        return;
    // Every value is escaped: a feed address cannot write markup or script into the page.
    auto escapedAddress = escapingHTML(address.absoluteString());
    // The order is fixed by the template's placeholders: address, address, message, code, address.
    // Changing one side means changing the other.
    std::string arguments[] = { escapedAddress, escapedAddress, escapingHTML(error ? error->message : std::string()),
        std::to_string(error ? error->code : -1), escapedAddress };
    std::string filled;
    std::size_t next = 0;
    // Copies the template in a single pass and never rescans inserted text, so a "%@" inside a
    // feed address stays as it is. Replacing repeatedly over the whole text would let such an
    // address take the next argument's place.
    for (std::size_t position = 0; position < page->size();) {
        // At the last character compare sees only that one character, which cannot match, so the
        // scan stays within the text. Placeholders beyond the fifth are copied unchanged.
        if (page->compare(position, 2, "%@") == 0 && next < std::size(arguments)) {
            filled += arguments[next++];
            position += 2;
        } else {
            filled += (*page)[position++];
        }
    }
    m_isLoadingHTML = true;
    m_ownPageURL = address;
    if (!ensureWebView())
        return;
    m_webView->loadHTMLString(std::move(filled), address);
}

// Keeps the main frame's address and a list of the page's frames. Entry 0 is an empty place for
// the main frame, and subframes follow from entry 1 in the order they are reported.
void BrowserTabView::recordFrame(
    const std::optional<platform::FrameInfo>& frame, const std::optional<platform::URL>& address)
{
    if (!frame || frame->isMainFrame) {
        // A report from the main frame, or one without frame details, starts the list afresh,
        // which drops the subframes of the page before.
        m_allFrames.assign(1, std::nullopt);
        m_mainFrameURL = address;
        return;
    }
    m_allFrames.push_back(frame);
}

} // namespace vu
