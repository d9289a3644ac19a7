// Loading pages into the tab: the window's load entry, files with their player page, purged
// tabs, delayed loads, reloads, the page state the window reads and the kiosk timers.

#include "browser/tab/BrowserTabView.h"

#include "foundation/url/AppSchemes.h"
#include "users/ContainerFilePaths.h"
#include "foundation/url/WebURL.h"
#include "browser/tab/BrowserTabController.h"
#include "ui/shell/TabServices.h"
#include "foundation/storage/StorageManager.h"
#include "foundation/text/FileNames.h"
#include "foundation/text/FileTypes.h"
#include "foundation/text/HTMLEntities.h"
#include "models/loading/LoadingStores.h"
#include "models/loading/WebStorage.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/URLCharacterSet.h"
#include "platform/foundation/UnicodeText.h"
#include "platform/net/URLError.h"
#include "platform/runloop/RunLoop.h"
#include "platform/web/NavigationError.h"
#include "users/Settings.h"
#include "users/User.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <utility>

namespace vu {

namespace {

constexpr double kPlayerPageLifetime = 1.0;
constexpr double kDelayedLoadDelay = 0.05;
constexpr std::size_t kSuggestedFileNameLength = 64;
constexpr std::string_view kPlayerPagePrefix = ".__";
constexpr std::string_view kPlayerPageSuffix = ".html";
constexpr platform::URLCharacterSet kMediaNameAllowed("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~");

std::string lowercase(std::string_view text)
{
    std::string result(text);
    std::ranges::transform(result, result.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return result;
}

// The first `count` characters (code points) of a UTF-8 text.
std::string firstCharacters(const std::string& text, std::size_t count)
{
    std::size_t index = 0;
    for (std::size_t taken = 0; taken < count && index < text.size(); ++taken)
        (void)platform::nextCodePoint(text, index);
    return text.substr(0, index);
}

bool isHTTPScheme(const platform::URL& url)
{
    return url.scheme() && lowercase(*url.scheme()).starts_with("http");
}

platform::URLRequest freshRequest(const platform::URL& url)
{
    return platform::URLRequest(url, platform::URLRequestCachePolicy::UseProtocolCachePolicy, 60);
}

std::string playerPage(std::string_view mediaName)
{
    // The name goes into an attribute: percent-encoded, it cannot end the attribute or the element.
    return "<style>html{touch-action:manipulation;-webkit-touch-callout:none;-webkit-user-select:text;background-color:black;} "
           "body,video{margin:0;padding:0;width:100%;height:100%;background-color:black;}</style><body onClick=''><video "
           "controls='controls' autoplay='autoplay' preload='metadata' playsinline='playsinline' src='"
        + platform::percentEncode(mediaName, kMediaNameAllowed) + "'></video>";
}

// The canonical form of a path that may not exist yet: its existing folder resolved.
std::optional<std::filesystem::path> canonicalPath(const std::filesystem::path& path)
{
    std::error_code error;
    auto resolved = std::filesystem::weakly_canonical(path, error);
    if (error)
        return std::nullopt;
    return resolved;
}

bool isInside(const std::filesystem::path& file, const std::filesystem::path& folder)
{
    auto [folderEnd, fileAt] = std::ranges::mismatch(folder, file);
    return folderEnd == folder.end() || (std::next(folderEnd) == folder.end() && folderEnd->empty());
}

} // namespace

// MARK: - Loading

void BrowserTabView::load(const WebURL& webURL, std::optional<std::string> title, bool purged, std::optional<platform::Data> state,
    bool fromUserInput)
{
    const auto& address = webURL.url();
    m_pageDialogs.cancelForNavigation();
    m_waitsForPerson = false;
    // While the pane is covered, the page waits with its address and title for the user's
    // password, as a restored one does (a local file is fetched from nowhere).
    bool holds = isPaneCovered() && !address.isFileURL();
    if (holds)
        purged = true;
    m_isLoadHeld = holds;
    m_heldReload.reset();
    m_crashCount = 0;
    m_expectedTitle.reset();
    if (title && !title->empty())
        m_expectedTitle.emplace(address, *title);
    if (!m_crashURL) {
        m_crashURL = address;
        m_crashTitle = title;
    }
    if (state && isHTTPScheme(address)) {
        m_isStateUpdate = true;
        if (!purged) {
            ensureWebView();
            if (!loadRestoredPage(*state, address))
                m_webView->setInteractionState(*state);
            return;
        }
        m_purgedState = std::move(state);
    }

    auto* owner = user();
    if (webURL.searchTerm() && !m_isPrivate && owner && !owner->settings().boolForKey("privateMode", false))
        TabServices::current().addSearchTerm(*owner, *webURL.searchTerm());

    if (owner && LoadingStores::shared().hasWebStorage(*owner))
        LoadingStores::shared().webStorage(*owner).nudgeCookieCleaner();

    m_delayedLoad.reset();
    resetPageLoadOptions();
    m_activateReadNow = webURL.readNow();

    if (address.isFileURL()) {
        ensureWebView();
        loadFileURL(address);
        return;
    }
    if (purged) {
        // The tab waits with no web view: its address, title and history are all it shows
        // until it is first shown. Without a history of its own it shows the address, not the
        // page an earlier history named.
        if (!state)
            m_purgedState.reset();
        m_isPurged = true;
        m_crashURL = address;
        m_crashTitle = title && !title->empty() ? *title : address.host().value_or("-");
        if (m_crashTitle->empty())
            m_crashTitle = "-";
        releaseWebView();
        updateTabButton();
        return;
    }
    ensureWebView();
    if (address.scheme() == "javascript") {
        // Only the user's own hands run a script address: an address from another app, a
        // widget or a stored session must not run code in whatever page the tab shows.
        if (!fromUserInput)
            return;
        if (auto script = platform::percentDecode(address.resourceSpecifier())) {
            m_webView->evaluateJavaScript(std::move(*script), std::nullopt, platform::ContentWorld::page());
            return;
        }
    }

    auto request = freshRequest(address);
    if (const auto& headers = webURL.httpHeaders()) {
        for (const auto& [name, value] : headers->fields())
            request.addValue(value, name);
    }
    loadPage(std::move(request));
}

void BrowserTabView::loadURL(const platform::URL& url, std::optional<std::string> title, bool purged, std::optional<platform::Data> state)
{
    load(WebURL(url), std::move(title), purged, std::move(state));
}

std::optional<platform::URL> BrowserTabView::fileReadAccessFolder(const platform::URL& fileURL) const
{
    // Pages read files only inside the user's downloads and the temporary folder, compared on
    // resolved paths so that ".." or a link cannot lead out of them.
    auto file = canonicalPath(fileURL.path());
    if (!file)
        return std::nullopt;
    std::vector<std::filesystem::path> folders;
    if (auto* owner = user()) {
        if (auto downloads = owner->downloadsFolderURL())
            folders.push_back(*downloads);
    }
    if (auto temporary = StorageManager::shared().temporaryFolder())
        folders.push_back(*temporary);
    for (const auto& folder : folders) {
        if (auto resolved = canonicalPath(folder); resolved && isInside(*file, *resolved))
            return platform::URL::fileURLWithPath(resolved->string(), true);
    }
    return std::nullopt;
}

void BrowserTabView::loadFileURL(const platform::URL& address)
{
    auto* owner = user();
    auto rebased = owner ? fileURLForUser(address, owner) : std::optional<platform::URL>(address);
    if (!rebased) {
        refuseFileLoad(address);
        return;
    }
    auto readAccess = fileReadAccessFolder(*rebased);
    if (!readAccess) {
        refuseFileLoad(*rebased);
        return;
    }
    m_isLoadingMainFrame = true;
    auto extension = rebased->pathExtension();
    bool isMedia = isVideoFileExtension(extension) || lowercase(mimeTypeForExtension(extension)).find("audio") != std::string::npos;
    if (!isMedia) {
        m_webView->loadFileURL(*rebased, *readAccess);
        return;
    }
    std::filesystem::path media(rebased->path());
    auto page = media.parent_path() / (std::string(kPlayerPagePrefix) + media.filename().string() + std::string(kPlayerPageSuffix));
    (void)platform::writeFileAtomically(page, playerPage(media.filename().string()));
    m_webView->loadFileURL(platform::URL::fileURLWithPath(page.string()), *readAccess);
    scheduleAfterDelay(kPlayerPageLifetime, [page](BrowserTabView&) {
        std::error_code ignored;
        std::filesystem::remove(page, ignored);
    });
}

void BrowserTabView::refuseFileLoad(const platform::URL& address)
{
    platform::NavigationError error { platform::makeURLError(platform::URLErrorCode::NoPermissionsToReadFile), address };
    showErrorPage(error, address);
}

void BrowserTabView::loadHTMLString(std::string html, std::optional<platform::URL> baseURL)
{
    m_crashCount = 0;
    if (!m_crashURL)
        m_crashURL = baseURL;
    m_isLoadingMainFrame = true;
    m_isLoadingHTML = true;
    ensureWebView()->loadHTMLString(std::move(html), std::move(baseURL));
}

void BrowserTabView::loadRequest(platform::URLRequest request)
{
    m_isLoadingMainFrame = true;
    if (!m_crashURL)
        m_crashURL = request.url();
    m_crashCount = 0;
    m_appLoadURL = request.url();
    ensureWebView()->loadRequest(std::move(request));
}

void BrowserTabView::loadPage(platform::URLRequest request)
{
    m_isLoadingMainFrame = true;
    // A new page of the tab's own: the page before, and a load the tab sent again for it, have
    // no say in its headers (as a link, a reload or going back starts afresh in the policy).
    m_wasRedirected = false;
    // Loaded as the policy would load it again (`loadRequest`), the request passes the policy's
    // first look instead of being cancelled and sent once more.
    if (auto headers = privacyHeadersForOwnLoad(request.url())) {
        headers->applyTo(request);
        loadRequest(std::move(request));
        return;
    }
    ensureWebView()->loadRequest(std::move(request));
}

bool BrowserTabView::loadRestoredPage(const platform::Data& state, const platform::URL& address)
{
    // The engine reaches a restored page as a new load, which the policy would cancel and send
    // again with the privacy headers; the tab loads it with them at once instead, after the
    // items before it, so that the page is in the history once. The items after it go: a new
    // load drops them, and the engine cannot add headers to going to an item.
    if (!privacyHeadersForOwnLoad(address))
        return false;
    auto page = m_webView->setInteractionState(state, platform::WebView::RestoredPage::loadedByCaller);
    m_restoredState = RestoredState { state, m_webView->backForwardList().revision() };
    loadPage(freshRequest(page.value_or(address)));
    return true;
}

void BrowserTabView::resetPageLoadOptions()
{
    m_pageLoadOptions.allowRequests = true;
    m_pageLoadOptions.applyFilters = true;
    m_pageLoadOptions.mustLoadImages = false;
    m_pageLoadOptions.reloadWhenFinished = false;
    auto address = url();
    if (!address || m_pageLoadOptions.loadsInternal != address->absoluteString())
        m_pageLoadOptions.loadsInternal.reset();
}

void BrowserTabView::redirect(const platform::URL& target)
{
    m_redirectedURL = target;
    m_redirectedURLCount = 0;
    loadAfterDelay(freshRequest(target), URLDestionation::standard);
}

void BrowserTabView::loadAfterDelay(platform::URLRequest request, URLDestionation destination)
{
    m_isLoadingMainFrame = true;
    m_wasRedirected = true;
    if (destination == URLDestionation::standard) {
        std::weak_ptr<BrowserTabView> weak = weakTab();
        m_delayedLoad = platform::RunLoop::main().scheduleTimer(
            platform::RunLoop::Duration(kDelayedLoadDelay), [weak, request = std::move(request)] {
                auto tab = weak.lock();
                if (!tab)
                    return;
                auto running = std::move(tab->m_delayedLoad);
                tab->loadRequest(request);
            });
        return;
    }
    scheduleAfterDelay(kDelayedLoadDelay, [request = std::move(request), destination](BrowserTabView& tab) {
        auto controller = tab.browserController();
        if (!controller)
            return;
        auto target = WebURL::create(request.url().absoluteString(), { .destination = destination });
        if (!target)
            return;
        target->setHTTPHeaders(request.allHTTPHeaderFields());
        controller->openURL(*target, tab.isPrivate());
    });
}

// MARK: - Purging

void BrowserTabView::purge()
{
    if (m_isPurged || m_crashCount != 0 || !m_webView)
        return;
    m_purgedState = savedState();
    m_crashURL = m_webView->url() ? m_webView->url() : m_crashURL.get();
    m_crashTitle = title();
    m_isPurged = true;
    releaseWebView();
}

void BrowserTabView::restorePurgedState()
{
    if (m_waitsForPerson || m_isLoadHeld || (!m_isPurged && !(m_crashCount >= 1 && m_crashURL)))
        return;
    if (isPaneCovered()) {
        m_isLoadHeld = true;
        return;
    }
    if (!ensureWebView())
        return;
    if (m_crashCount > 0 && m_crashURL) {
        reload(false, false, false, true);
        return;
    }
    m_crashCount = 0;
    m_isPurged = false;
    auto address = url();
    if (m_purgedState) {
        auto state = *std::exchange(m_purgedState, std::nullopt);
        if (address && loadRestoredPage(state, *address))
            return;
        m_webView->setInteractionState(state);
        m_webView->reload();
        return;
    }
    if (!m_webView->canGoBack() && address) {
        if (address->fragment() && !address->fragment()->empty())
            reload(false, false, false, true);
        else
            loadPage(freshRequest(*address));
        return;
    }
    reload(false, false, false, true);
}

std::optional<platform::Data> BrowserTabView::savedState() const
{
    if (m_isPurged)
        return m_purgedState;
    if (!m_webView)
        return std::nullopt;
    if (m_restoredState && m_restoredState->historyRevision == m_webView->backForwardList().revision())
        return m_restoredState->state;
    if (!m_webView->url())
        return std::nullopt;
    return m_webView->interactionState();
}

std::optional<std::uint64_t> BrowserTabView::recordRevision() const
{
    // The engine changes a web view's address and title as it pleases: such a tab's record is
    // compared at every save, so is the first save after its web view went.
    if (m_webView)
        return std::nullopt;
    // A file's address is made again for the user's container folder, which may have moved.
    if (m_crashURL && isContainerFileURL(*m_crashURL))
        return std::nullopt;
    return std::max({ m_idRevision, m_crashURL.revision(), m_crashTitle.revision(), m_expectedTitle.revision() });
}

std::optional<std::uint64_t> BrowserTabView::stateRevision() const
{
    // The history is the whole state. A tab without a web view answers the state kept for it, which
    // stays until a web view is made again.
    constexpr unsigned kGenerationShift = 40;
    auto generation = m_webViewGeneration << kGenerationShift;
    if (!m_webView)
        return generation;
    return generation + 1 + m_webView->backForwardList().revision();
}

// MARK: - Navigation commands

void BrowserTabView::resumeHeldLoad(bool isShown)
{
    m_isLoadHeld = false;
    if (auto held = std::exchange(m_heldReload, std::nullopt))
        return reload(held->fromOrigin, held->mustLoadImages, held->withoutFilters, held->resetCrashCount);
    if (isShown)
        restorePurgedState();
}

bool BrowserTabView::isPaneCovered() const
{
    auto controller = browserController();
    return controller && controller->isCovered();
}

void BrowserTabView::reload(bool fromOrigin, bool mustLoadImages, bool withoutFilters, bool resetCrashCount)
{
    if (m_isLoadHeld)
        return;
    if (isPaneCovered()) {
        m_isLoadHeld = true;
        m_heldReload = HeldReload { fromOrigin, mustLoadImages, withoutFilters, resetCrashCount };
        return;
    }
    if (resetCrashCount)
        m_crashCount = 0;
    if (std::exchange(m_waitsForPerson, false)) {
        restorePurgedState();
        return;
    }
    if (!ensureWebView())
        return;
    if (!m_webView->url() && m_crashURL) {
        loadPage(freshRequest(*m_crashURL));
        return;
    }
    if (mustLoadImages)
        m_pageLoadOptions.mustLoadImages = true;
    if (withoutFilters)
        m_pageLoadOptions.applyFilters = false;
    auto address = url();
    if (address && address->isFileURL()) {
        auto name = address->lastPathComponent();
        if (name.size() > kPlayerPagePrefix.size() + kPlayerPageSuffix.size() && name.starts_with(kPlayerPagePrefix)
            && name.ends_with(kPlayerPageSuffix)) {
            auto* owner = user();
            auto downloads = owner ? owner->downloadsFolderURL() : std::nullopt;
            if (!downloads)
                return;
            auto media = name.substr(kPlayerPagePrefix.size(), name.size() - kPlayerPagePrefix.size() - kPlayerPageSuffix.size());
            loadURL(platform::URL::fileURLWithPath((*downloads / media).string()));
            return;
        }
    }
    // An error page reloads as its failed address loaded again. So does the address loading from
    // an error page (the person asked again before the new try finished): the engine would reload
    // the error page it still shows, drop the new try and show the failure once more.
    auto shown = m_webView->backForwardList().currentItem();
    bool showsErrorPage = shown && shown->url().scheme() == "error";
    if (address && (address->scheme() == "error" || showsErrorPage)) {
        loadURL(unwrapAppSchemeURL(*address));
        return;
    }
    if (fromOrigin)
        m_webView->reloadFromOrigin();
    else
        m_webView->reload();
}

void BrowserTabView::stopLoading()
{
    // The person stays on the page, whose dialogs are theirs again.
    m_pageDialogs.pageDidChange();
    m_delayedLoad.reset();
    if (m_webView)
        m_webView->stopLoading();
}

void BrowserTabView::goBack()
{
    m_pageDialogs.cancelForNavigation();
    m_delayedLoad.reset();
    if (m_webView)
        m_webView->goBack();
}

void BrowserTabView::goForward()
{
    m_pageDialogs.cancelForNavigation();
    m_delayedLoad.reset();
    if (m_webView)
        m_webView->goForward();
}

void BrowserTabView::goToBackForwardItem(const platform::BackForwardListItem& item)
{
    m_pageDialogs.cancelForNavigation();
    m_delayedLoad.reset();
    if (m_webView)
        m_webView->goToBackForwardListItem(item);
}

std::vector<std::shared_ptr<platform::BackForwardListItem>> BrowserTabView::backList() const
{
    return m_webView ? m_webView->backForwardList().backList() : std::vector<std::shared_ptr<platform::BackForwardListItem>> {};
}

std::vector<std::shared_ptr<platform::BackForwardListItem>> BrowserTabView::forwardList() const
{
    return m_webView ? m_webView->backForwardList().forwardList() : std::vector<std::shared_ptr<platform::BackForwardListItem>> {};
}

// MARK: - Page state

std::optional<platform::URL> BrowserTabView::url() const
{
    std::optional<platform::URL> address;
    if (m_webView && m_webView->url())
        address = m_webView->url();
    else
        address = m_crashURL.get();
    if (address && isContainerFileURL(*address))
        return fileURLForCurrentContainer(*address, user());
    return address;
}

std::optional<platform::URL> BrowserTabView::rewrittenURL() const
{
    auto address = url();
    if (!address)
        return std::nullopt;
    auto* owner = user();
    if (!isHTTPScheme(*address) || !owner)
        return address;
    auto& services = TabServices::current();
    if (!services.hasRewriteRules(*owner, *address, 2))
        return address;
    return services.rewriteURL(*owner, *address, 2).value_or(*address);
}

std::string BrowserTabView::title() const
{
    std::string result;
    if (m_webView && m_webView->title())
        result = *m_webView->title();
    if ((!m_webView || !m_webView->url()) && m_crashTitle)
        result = *m_crashTitle;
    if (!result.empty())
        return result;
    auto address = m_webView && m_webView->url() ? m_webView->url() : m_crashURL.get();
    if (address && m_expectedTitle && m_expectedTitle->first == *address)
        return m_expectedTitle->second;
    if (address)
        return address->host().value_or("");
    return {};
}

std::string BrowserTabView::suggestedFileName() const
{
    auto name = sanitizedFileName(title());
    if (name.size() > kSuggestedFileNameLength)
        name = firstCharacters(name, kSuggestedFileNameLength);
    if (!name.empty())
        return name;
    auto address = url();
    if (!address)
        return "Unknown";
    std::filesystem::path last(address->lastPathComponent());
    return last.stem().string();
}

// MARK: - Kiosk profile

bool BrowserTabView::isKioskTab() const
{
    auto* owner = user();
    return owner && owner->type() == UserType::kiosk;
}

void BrowserTabView::resetIdleTimer()
{
    if (!isKioskTab())
        return;
    if (auto controller = browserController())
        controller->updateBrightnessOverlay(1000.0, false);
    m_idleTimer.reset();
    auto timeout = user()->settings().valueForKey("privateModeIdleTimeout").realValue(0);
    if (timeout <= 0)
        return;
    std::weak_ptr<BrowserTabView> weak = weakTab();
    m_idleTimer = platform::RunLoop::main().scheduleTimer(platform::RunLoop::Duration(timeout), [weak] {
        if (auto tab = weak.lock()) {
            tab->m_idleTimer.reset();
            tab->loadHomePage();
        }
    });
}

void BrowserTabView::startForcedTimer()
{
    if (!isKioskTab() || m_forcedTimer)
        return;
    auto timeout = user()->settings().valueForKey("forcedTimeout").realValue(0);
    if (timeout <= 0)
        return;
    std::weak_ptr<BrowserTabView> weak = weakTab();
    m_forcedTimer = platform::RunLoop::main().scheduleTimer(platform::RunLoop::Duration(timeout), [weak] {
        if (auto tab = weak.lock()) {
            tab->m_forcedTimer.reset();
            tab->loadHomePage();
        }
    });
}

void BrowserTabView::prepareKioskTimers()
{
    if (!isKioskTab())
        return;
    resetIdleTimer();
    m_forcedTimer.reset();
    if (auto controller = browserController())
        controller->updateBrightnessOverlay(1000.0, false);
}

std::string BrowserTabView::homePageText(const Settings& settings)
{
    auto home = settings.stringForKey("homePage");
    if (!home)
        return std::string(Settings::kDefaultHomePage);
    if (!home->empty() && lowercase(*home).find("://") == std::string::npos)
        return "https://" + *home;
    return *home;
}

void BrowserTabView::loadHomePage()
{
    if (!isKioskTab())
        return;
    auto* owner = user();
    owner->clearPrivateModeData({});
    resetIdleTimer();
    m_forcedTimer.reset();
    if (auto controller = browserController()) {
        auto brightness = owner->settings().intForKey("idleBrightness").value_or(0);
        controller->updateBrightnessOverlay(static_cast<double>(brightness) / 1000.0, false);
    }
    auto home = WebURL::create(homePageText(owner->settings()));
    if (!home)
        home = WebURL::create("about:blank");
    if (home)
        load(*home);
}

void BrowserTabView::kioskExitNotification(const platform::Notification& notification)
{
    auto* tabWindow = window();
    if (!tabWindow || notification.object.pointer() != static_cast<const void*>(tabWindow))
        return;
    auto controller = browserController();
    auto* owner = user();
    if (!controller || !owner)
        return;
    setActiveExitGesture(std::nullopt);
    std::weak_ptr<BrowserTabView> weak = weakTab();
    owner->authenticate(controller->presentingViewController(), "", [weak](AuthenticationResult result) {
        auto tab = weak.lock();
        auto* tabUser = tab ? tab->user() : nullptr;
        if (result == AuthenticationResult::authenticated) {
            if (tabUser)
                tabUser->logout();
            return;
        }
        setActiveExitGesture(tabUser ? tabUser->exitGesture() : std::nullopt);
    });
}

} // namespace vu
