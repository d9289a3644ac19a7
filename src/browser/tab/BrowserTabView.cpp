/*
 * Runs one browser tab around a web view that may be made late, released and made again while the
 * tab lives on. create() constructs the tab and then sets it up; activate() and deactivate() move
 * it in and out of the pane's container, and setHandlers() brings newly attached handlers up to
 * date with the state kept here. Scripts for a purged tab wait in a queue until its page is back
 * or has failed. Callbacks from timers, notifications and buttons hold the tab weakly, and
 * tearDown() ends them all once, at the latest from the destructor.
 */
#include "browser/tab/BrowserTabView.h"

#include "browser/tab/BrowserTabController.h"
#include "ui/shell/ResponderLookup.h"
#include "ui/shell/WindowEventHook.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/runloop/RunLoop.h"
#include "platform/services/ScreenReader.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ScrollView.h"
#include "platform/web/UserContentController.h"
#include "ui/controls/ViewConstraints.h"
#include "users/Settings.h"
#include "users/User.h"

namespace vu {

namespace {

    // The user's "inactiveTabSchedulingPolicy" that keeps inactive tabs unthrottled, in the view tree.
    constexpr std::int64_t kUnthrottledPolicy = 2;

    // How many tabs of users with an exit gesture are there: the gesture is watched for until the
    // last of them goes, not only until the first (a restore closes the tabs it replaced).
    int s_exitGestureTabs = 0;

} // namespace

// The window hook recognises the gesture; the tabs only say which one it watches for.
std::optional<ExitGesture> BrowserTabView::activeExitGesture() { return WindowEventHook::activeKioskExitGesture(); }

void BrowserTabView::setActiveExitGesture(std::optional<ExitGesture> gesture)
{
    WindowEventHook::setActiveKioskExitGesture(gesture);
}

// Made in two steps because setUp() hands out weak references to the tab, which need a shared_ptr
// that already owns it; the constructor is too early for that.
std::shared_ptr<BrowserTabView> BrowserTabView::create(
    User* user, std::weak_ptr<BrowserTabController> controller, Options options)
{
    std::shared_ptr<BrowserTabView> tab(new BrowserTabView(user, std::move(controller), options));
    tab->setUp(options);
    return tab;
}

BrowserTabView::BrowserTabView(User* user, std::weak_ptr<BrowserTabController> controller, Options& options)
    : platform::View(platform::Rect {})
    , m_browserController(std::move(controller))
    , m_isPinned(options.isPinned)
    , m_isPrivate(options.isPrivate)
{
    if (user) {
        // user() asks this weak anchor each time and so answers null once the user is gone.
        m_user = user->weakUser();
        m_userPointer = user;
    }
    // A missing or empty id is replaced by a fresh one. options.id itself stays as it came, since
    // setUp() uses it to tell the two cases apart.
    setId(options.id && !options.id->empty() ? *options.id : User::makeIdentifier());
    setTranslatesAutoresizingMaskIntoConstraints(false);
}

// The observation lasts as long as its entry in m_notificationObservers; clearing that list ends
// it.
void BrowserTabView::observeNotification(
    std::string_view name, void (BrowserTabView::*handler)(const platform::Notification&))
{
    std::weak_ptr<BrowserTabView> weak = weakTab();
    m_notificationObservers.push_back(platform::NotificationCenter::defaultCenter().addObserver(
        std::string(name), [weak, handler](const platform::Notification& note) {
            if (auto tab = weak.lock())
                ((*tab).*handler)(note);
        }));
}

void BrowserTabView::setUp(Options& options)
{
    m_voiceOverEnabled = platform::ScreenReader::shared().isRunning();
    // A given configuration overrides the wish to defer: the web view is then made at once with
    // it.
    if (!options.defersWebView || options.configuration)
        setupWebView(std::move(options.configuration));

    observeNotification(kVoiceOverStatusChanged, &BrowserTabView::voiceOverStatusChanged);
    observeTouches();

    auto* owner = user();
    // A private tab that arrives with an id starts behind the shield; one that was just given a
    // fresh id does not.
    if (m_isPrivate && owner && options.id && !options.id->empty())
        lock();
    prepareKioskTimers();
    if (owner) {
        if (auto gesture = owner->exitGesture()) {
            // Remembered per tab so that tearDown() takes back exactly what was counted here, even
            // if the user's gesture has changed or the user is gone by then.
            m_watchesExitGesture = true;
            ++s_exitGestureTabs;
            setActiveExitGesture(gesture);
            observeNotification(kKioskExitGesture, &BrowserTabView::kioskExitNotification);
        }
    }
    observeNotification(kDidEnterBackground, &BrowserTabView::didEnterBackground);
}

// A tab its owner has already torn down is left alone; any other is torn down here, so the count
// of exit gesture tabs stays right.
BrowserTabView::~BrowserTabView()
{
    m_notificationObservers.clear();
    if (!m_isTornDown)
        tearDown();
}

// The anchor holds a pointer to the user, hence the second step of dereferencing.
User* BrowserTabView::user() const
{
    auto anchor = m_user.lock();
    return anchor ? *anchor : nullptr;
}

// MARK: - Session record and the interfaces of the stores and commands

bool BrowserTabView::isActive() const { return superview() && !isHidden(); }

BrowserPane* BrowserTabView::browserPane() const { return browserViewController(const_cast<BrowserTabView&>(*this)); }

bool BrowserTabView::isLoading() const { return m_webView && m_webView->isLoading(); }

bool BrowserTabView::hasServerTrust() const { return serverTrust() != nullptr; }

std::shared_ptr<platform::Trust> BrowserTabView::serverTrust() const
{
    return m_webView ? m_webView->serverTrust() : nullptr;
}

platform::ScrollView* BrowserTabView::scrollView() const { return m_webView ? &m_webView->scrollView() : nullptr; }

std::string BrowserTabView::urlText() const
{
    auto address = url();
    return address ? address->absoluteString() : std::string();
}

void BrowserTabView::takeSnapshot(platform::Rect rect, SnapshotCompletion completion)
{
    // Until its page has loaded a new web view draws nothing: a picture of it would replace the
    // one the session kept with a blank one.
    if (!m_webView || !m_hasLoadedPage)
        return completion(nullptr);
    platform::SnapshotConfiguration configuration;
    configuration.rect = rect;
    // A failed picture arrives as null, the same answer as for a page that has not loaded, so
    // callers have one case to handle.
    m_webView->takeSnapshot(configuration,
        [completion = std::move(completion)](
            platform::Expected<std::shared_ptr<platform::Image>> image) { completion(image ? *image : nullptr); });
}

// MARK: - Privacy shield

void BrowserTabView::lock()
{
    // Called at set-up and again each time the app enters the background, so an existing shield
    // makes it do nothing. Tabs that are not private, have no user, or whose user has not switched
    // on "privateTabsAuthentication" get no shield.
    auto* owner = user();
    if (!m_isPrivate || !owner || m_privateTabShieldView)
        return;
    if (!owner->settings().boolForKey("privateTabsAuthentication", false))
        return;

    auto shield = std::make_shared<platform::View>(bounds());
    shield->setTranslatesAutoresizingMaskIntoConstraints(false);
    shield->setBackgroundColor(platform::Color::secondarySystemBackground());
    shield->setAccessibilityIdentifier("privateTabShield");
    addSubview(shield);
    pinVertically(*shield, *this, false, 0);
    pinHorizontally(*shield, *this, false, 0);

    auto button = std::make_shared<platform::Button>(platform::Button::Type::Custom);
    button->setTranslatesAutoresizingMaskIntoConstraints(false);
    auto symbol = platform::Image::systemImage("lock");
    if (!symbol)
        symbol = platform::Image::named("lock");
    if (symbol) {
        // The configured symbol may be missing; the plain one is then kept.
        if (auto configured = symbol->withSymbolConfiguration(180, 0, platform::Image::SymbolScale::Default))
            symbol = configured;
    }
    button->setImage(symbol);
    button->setBackgroundColor(platform::Color::systemBackground());
    button->setClipsToBounds(true);
    button->setCornerRadius(44);
    button->setBorderWidth(1);
    button->setBorderColor(platform::Color::systemGray3());
    button->setFrame({ 0, 0, 260, 260 });
    std::weak_ptr<BrowserTabView> weak = weakTab();
    button->addAction(platform::kControlEventTouchUpInside, [weak](platform::Control&) {
        if (auto tab = weak.lock())
            tab->unlock();
    });
    shield->addSubview(button);
    // The button takes no part in autoresizing, so these constraints fix its size and place within
    // the shield.
    setWidth(*button, 260);
    setHeight(*button, 260);
    centerIn(*button, *shield);
    m_privateTabShieldView = std::move(shield);
}

void BrowserTabView::unlock()
{
    if (!m_privateTabShieldView)
        return;
    auto* owner = user();
    // Without a user there is nobody to authenticate, and the shield stays.
    if (!owner)
        return;
    auto controller = browserController();
    platform::ViewController* presenter = controller ? controller->presentingViewController() : nullptr;
    std::weak_ptr<BrowserTabView> weak = weakTab();
    owner->authenticate(presenter, "privateTabs", [weak](AuthenticationResult result) {
        // The answer may come much later: the tab can be gone, or another request may have removed
        // the shield already. Any result other than authenticated leaves it in place.
        auto tab = weak.lock();
        if (!tab || result != AuthenticationResult::authenticated || !tab->m_privateTabShieldView)
            return;
        tab->m_privateTabShieldView->removeFromSuperview();
        tab->m_privateTabShieldView = nullptr;
    });
}

void BrowserTabView::didEnterBackground(const platform::Notification&) { lock(); }

void BrowserTabView::voiceOverStatusChanged(const platform::Notification& notification)
{
    auto* running = platform::find(notification.userInfo, "running");
    // A notification without the "running" entry counts as not running.
    m_voiceOverEnabled = running && running->boolValue();
}

// MARK: - Visibility in the tab container

bool BrowserTabView::leavesViewHierarchyWhenInactive() const
{
    // A tab without a user, or one marked to stay, remains in the tree. An unset policy counts as
    // 0, so the tab leaves; with 2 it stays and is merely hidden.
    auto* owner = user();
    if (m_mustStayInViewHierarchy || !owner)
        return false;
    return owner->settings().intForKey("inactiveTabSchedulingPolicy").value_or(0) != kUnthrottledPolicy;
}

bool BrowserTabView::isStartPageScheme(const std::optional<platform::URL>& address)
{
    if (!address || !address->scheme())
        return false;
    // Compares the beginning only, so longer schemes that start with this word count as the start
    // page too.
    return address->scheme()->starts_with("quickstarter");
}

bool BrowserTabView::isShowingStartPage() const { return isStartPageScheme(url()); }

void BrowserTabView::deactivate()
{
    // A hidden tab's page asks nothing of the person; its question must not stand before another tab.
    m_pageDialogs.cancel();
    if (leavesViewHierarchyWhenInactive())
        removeFromSuperview();
    // Hidden in both cases, also when it has left the tree, so isActive() is false either way and
    // activate() has one state to undo.
    setHidden(true);
    // The handlers belong to the pane's display of the active tab; a background tab must not go on
    // updating it. setHandlers() makes up for what was missed.
    clearHandlers();
    refreshTabButtonState();
}

// Without a container the tab is only shown where it is. With one it is placed first and pinned
// afterwards, because constraints between two views need them in one tree.
void BrowserTabView::activate(platform::View* container)
{
    setHidden(false);
    if (container)
        placeInContainer(*container);
    if (m_webView)
        m_webView->setFrame(bounds());
    if (container) {
        pinVertically(*this, *container, false, 0);
        pinHorizontally(*this, *container, false, 0);
    }
    refreshTabButtonState();
    // Drag support is applied only once the tab is really visible in a window.
    if (window() && !isHidden())
        applyDragSupport();
}

void BrowserTabView::layoutSubviews()
{
    platform::View::layoutSubviews();
    // The frame is left alone while the web view sits in some other view.
    if (m_webView && m_webView->superview() == this)
        m_webView->setFrame(bounds());
}

// Without a web view the insets are just remembered.
void BrowserTabView::setObscuredInsets(platform::EdgeInsets insets)
{
    m_obscuredInsets = insets;
    if (m_webView)
        m_webView->setObscuredContentInsets(insets);
}

void BrowserTabView::showInContainer(platform::View& container)
{
    placeInContainer(container);
    setHidden(false);
}

void BrowserTabView::placeInContainer(platform::View& container)
{
    // A tab without a superview is added whatever the policy says, or it would never appear.
    if (!superview()) {
        container.addSubview(sharedView());
        return;
    }
    // Adding again brings it to the front; a tab that stays in the tree keeps its place.
    if (leavesViewHierarchyWhenInactive())
        container.addSubview(sharedView());
}

// MARK: - Handlers

void BrowserTabView::clearHandlers() { m_handlers = {}; }

// Replays the current state to the new handlers, since changes made while none were set went
// unreported. pageLoadFinished is called whatever the loading state, so from here it does not mean
// that a load has just ended. Without a web view, progress is 0 and both navigation directions are
// off.
void BrowserTabView::setHandlers(Handlers handlers)
{
    m_handlers = std::move(handlers);
    // Each call may replace the handlers; read the slot anew every time.
    if (m_handlers.progressUpdated)
        m_handlers.progressUpdated(isLoading(), m_webView ? m_webView->estimatedProgress() : 0);
    if (m_handlers.urlUpdated)
        m_handlers.urlUpdated(url());
    if (m_handlers.serverTrustUpdated)
        m_handlers.serverTrustUpdated(serverTrust());
    if (m_handlers.navigationUpdated)
        m_handlers.navigationUpdated(m_webView && m_webView->canGoBack(), m_webView && m_webView->canGoForward());
    if (m_handlers.favIconUpdated)
        m_handlers.favIconUpdated(m_favIcon);
    if (m_handlers.pageLoadFinished)
        m_handlers.pageLoadFinished();
    if (m_handlers.feedsUpdated)
        m_handlers.feedsUpdated(m_rssFeeds);
    if (m_handlers.backgroundChanged && m_webView)
        m_handlers.backgroundChanged(m_webView->underPageBackgroundColor());
}

void BrowserTabView::setFavIcon(std::shared_ptr<platform::Image> icon)
{
    // Stored before the handler is told, so that handlers set later receive the same icon.
    m_favIcon = std::move(icon);
    if (m_handlers.favIconUpdated)
        m_handlers.favIconUpdated(m_favIcon);
}

void BrowserTabView::setRSSFeeds(std::optional<std::vector<platform::Dictionary>> feeds)
{
    m_rssFeeds = std::move(feeds);
    if (m_handlers.feedsUpdated)
        m_handlers.feedsUpdated(m_rssFeeds);
}

// MARK: - Scripts

void BrowserTabView::evaluateJavaScript(std::string script, std::optional<platform::FrameInfo> frame,
    platform::ContentWorld world, JavaScriptCompletion completion)
{
    // The completion still gets its answer, as an error and before this call returns.
    if (!m_webView) {
        if (completion)
            completion(std::unexpected(platform::Error { "the tab has no web view" }));
        return;
    }
    m_webView->evaluateJavaScript(std::move(script), std::move(frame), std::move(world), std::move(completion));
}

void BrowserTabView::evaluateClientScript(std::string script, std::function<void(std::optional<std::string>)> completion)
{
    evaluateOnPage(std::move(script), [completion = std::move(completion)](platform::Expected<platform::Value> result) {
        if (!completion)
            return;
        // A failed script and a result that is not a string both reach the caller as no text.
        auto* text = result ? result->string() : nullptr;
        completion(text ? std::optional(*text) : std::nullopt);
    });
}

// Reading a tab's text, links or selection for a share, a search or another app must not depend
// on whether the person happened to show the tab since the start.
void BrowserTabView::evaluateOnPage(std::string script, JavaScriptCompletion completion)
{
    // Only a purged tab is brought back. While scripts are waiting, further ones join the queue
    // even though a web view exists again, because its page is not there yet: of two quick calls
    // on a purged tab, the first restores it and the second queues behind.
    bool bringsPageBack = !m_webView && m_isPurged && !m_isTornDown;
    if (!bringsPageBack && m_scriptsAwaitingPage.empty()) {
        evaluateJavaScript(std::move(script), std::nullopt, platform::ContentWorld::defaultClient(), std::move(completion));
        return;
    }
    // Queued before restoring, so the script is already waiting whenever the restored page reports
    // its end. If no web view comes of it, the whole queue is answered with an error.
    m_scriptsAwaitingPage.emplace_back(std::move(script), std::move(completion));
    if (bringsPageBack) {
        restorePurgedState();
        if (!m_webView)
            finishScriptsAwaitingPage(false);
    }
}

void BrowserTabView::finishScriptsAwaitingPage(bool loaded)
{
    // The queue is emptied before any completion runs: one that calls evaluateOnPage() again must
    // find it empty and not change the list being walked.
    for (auto& [script, completion] : std::exchange(m_scriptsAwaitingPage, {})) {
        if (loaded && m_webView)
            m_webView->evaluateJavaScript(std::move(script), std::nullopt, platform::ContentWorld::defaultClient(), std::move(completion));
        else if (completion)
            completion(std::unexpected(platform::Error { "the tab's page did not load" }));
    }
}

// MARK: - Tear-down

void BrowserTabView::tearDown()
{
    if (m_isTornDown)
        return;
    // Set first, so that a call coming back in here does nothing and ensureWebView() and
    // evaluateOnPage() bring up no new web view during the tear-down.
    m_isTornDown = true;
    m_forcedTimer.reset();
    m_idleTimer.reset();
    // Tabs that never watched do not count down. With two watching tabs, the first to go leaves 1
    // and the gesture active; the second reaches 0 and clears it.
    if (std::exchange(m_watchesExitGesture, false) && --s_exitGestureTabs == 0)
        setActiveExitGesture(std::nullopt);
    m_webViewObservers.clear();
    m_delayedWork.clear();
    m_delayedLoad.reset();
    m_resetLoadingFlagsTimer.reset();
    m_voiceOverLoadStatusTimer.reset();
    m_findSessionTimer.reset();
    cancelPendingPageMenu();
    m_pageDialogs.cancel();
    disconnectWebView();
    // Scripts still waiting are answered with an error, so no caller waits forever.
    finishScriptsAwaitingPage(false);
    m_notificationObservers.clear();
}

void BrowserTabView::disconnectWebView()
{
    if (!m_webView)
        return;
    auto& controller = *m_webView->configuration().userContentController();
    controller.removeAllScriptMessageHandlers();
    controller.removeAllUserScripts();
    controller.removeAllContentRuleLists();
    // The delegates go before stopLoading(), so that the stop is not reported to the tab as a
    // navigation event.
    m_webView->setNavigationDelegate({});
    m_webView->setUIDelegate({});
    m_webView->setDropInteractionDelegate({});
    m_webView->scrollView().setScrollViewDelegate(nullptr);
    m_webView->stopLoading();
    m_webView->removeFromSuperview();
}

// Unlike tearDown(), this leaves the tab usable: ensureWebView() can make another web view. The
// loaded flag and the restored state described the old one and are reset with it.
void BrowserTabView::releaseWebView()
{
    if (!m_webView)
        return;
    m_webViewObservers.clear();
    disconnectWebView();
    finishScriptsAwaitingPage(false);
    m_customGestureRecognizers.clear();
    m_webView.reset();
    m_restoredState.reset();
    m_hasLoadedPage = false;
    hideStoredSnapshot();
    // Raised here and again in ensureWebView(), so a number noted earlier no longer matches: 4
    // becomes 5 on release and 6 with the next web view.
    ++m_webViewGeneration;
}

// Null if the tab was torn down without a web view.
platform::WebView* BrowserTabView::ensureWebView()
{
    if (!m_webView && !m_isTornDown) {
        ++m_webViewGeneration;
        setupWebView(std::nullopt);
    }
    return m_webView.get();
}

void BrowserTabView::scheduleAfterDelay(double seconds, std::function<void(BrowserTabView&)> work)
{
    // The tab keeps the timer; a tab that goes away takes its pending work with it.
    std::weak_ptr<BrowserTabView> weak = weakTab();
    // The callback has to find its own timer in m_delayedWork, but the timer exists only after
    // scheduling. The shared slot is filled right afterwards, before the main run loop can fire
    // it.
    auto slot = std::make_shared<platform::Timer*>(nullptr);
    auto timer = platform::RunLoop::main().scheduleTimer(
        platform::RunLoop::Duration(seconds), [weak, work = std::move(work), slot] {
            auto tab = weak.lock();
            if (!tab)
                return;
            std::erase_if(tab->m_delayedWork, [&](const auto& pending) { return pending.get() == *slot; });
            work(*tab);
        });
    *slot = timer.get();
    m_delayedWork.push_back(std::move(timer));
}

} // namespace vu
