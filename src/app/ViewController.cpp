/*
 * Runs a window's browser panes, at most two, and the user they belong to. A user arrives through
 * restoreState, or through loginCurrentUser and the login screen, which both end in
 * setupBrowserControllers. Either way the pane factory makes the panes and addBrowserController
 * attaches and lays them out. The order of the children is the order of the panes on screen.
 * Layout, scene title and restoration data read the shared m_user, orientation and ratio, so these
 * are set before panes are added. At logout the tabs are saved before the panes are removed.
 */
#include "app/ViewController.h"

#include "app/AppDelegate.h"
#include "models/tabs/shell/ShellTab.h"
#include "ui/shell/WindowEventHook.h"
#include "foundation/locale/LocalizedString.h"
#include "foundation/text/ShortTitle.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UnicodeText.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/runloop/RunLoop.h"
#include "platform/ui/Color.h"
#include "platform/ui/KeyCommand.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/Window.h"
#include "models/tabs/store/TabSession.h"
#include "ui/controls/LoginViewController.h"
#include "users/DictionaryReaders.h"
#include "users/Settings.h"
#include "users/User.h"
#include "users/UserManager.h"
#include "users/UserServices.h"

#include <cstdio>
#include <fmt/format.h>

namespace vu {

namespace {

constexpr double kTraitLayoutDelay = 0.3;
constexpr double kFocusDimAlpha = 0.7;
constexpr double kFocusAnimationDuration = 0.4;

bool isPhone()
{
    return UserServices::current().interfaceIdiom() == platform::UserInterfaceIdiom::Phone;
}

// Integers other than 21 and 12 give equal widths, so a damaged record still yields a valid ratio.
TwinBrowserAspectRatio aspectRatioFromRawValue(std::int64_t raw)
{
    if (raw == 21)
        return TwinBrowserAspectRatio::ratio21;
    if (raw == 12)
        return TwinBrowserAspectRatio::ratio12;
    return TwinBrowserAspectRatio::ratio11;
}

// How many times as wide as the second pane the first one is: 2.0 for ratio21, 0.5 for ratio12.
// The final return covers a value outside the enumeration.
double widthFactor(TwinBrowserAspectRatio ratio)
{
    switch (ratio) {
    case TwinBrowserAspectRatio::ratio11:
        return 1.0;
    case TwinBrowserAspectRatio::ratio12:
        return 0.5;
    case TwinBrowserAspectRatio::ratio21:
        return 2.0;
    }
    return 1.0;
}

// The stored "twinMode2": 0 to 2 as they are, another integer side by side, anything else off.
TwinBrowserMode storedTwinMode(const Settings& settings)
{
    auto stored = settings.valueForKey("twinMode2");
    if (!stored.isInteger())
        return TwinBrowserMode::off;
    auto value = stored.integerValue();
    if (value >= 0 && value <= 2)
        return static_cast<TwinBrowserMode>(value);
    return TwinBrowserMode::horizontal;
}

std::string currentUserID()
{
    return platform::UserDefaults::standard().stringForKey(UserManager::kCurrentUserIDKey).value_or("admin");
}

} // namespace

ViewController::ViewController(WindowPaneFactory factory)
    : m_paneFactory(std::move(factory))
{
}

ViewController::~ViewController() = default;

// Timers, observers and the login screen hold this weak pointer, so that a pending callback does
// not keep the controller of a closed window alive.
std::weak_ptr<ViewController> ViewController::weakSelf()
{
    return std::static_pointer_cast<ViewController>(sharedController());
}

// Changes the pointer alone. Panes, title and layout stay as they are; setupBrowserControllers is
// the way to change the user together with them.
void ViewController::setUser(User* user)
{
    m_user = user;
}

std::vector<WindowPane*> ViewController::panes() const
{
    std::vector<WindowPane*> result;
    for (auto& child : children()) {
        if (auto* pane = dynamic_cast<WindowPane*>(child.get()))
            result.push_back(pane);
    }
    return result;
}

WindowPane* ViewController::currentPane() const
{
    // The pane a person works in holds the window's first responder (its page, its address
    // entry), or is the first responder itself.
    auto* window = isViewLoaded() ? const_cast<ViewController*>(this)->view().window() : nullptr;
    for (auto* responder = window ? window->firstResponder() : nullptr; responder; responder = responder->nextResponder()) {
        auto* pane = dynamic_cast<WindowPane*>(responder);
        // The responder chain can pass panes that are not direct children of this controller;
        // those are passed over.
        if (pane && pane->viewController().parent() == this)
            return pane;
    }
    // When the chain leads to no pane, a child that is itself first responder is taken, else the
    // last pane. Of two panes without focus this is the second; without panes it is nullptr.
    WindowPane* chosen = nullptr;
    for (auto& child : children()) {
        auto* pane = dynamic_cast<WindowPane*>(child.get());
        if (!pane)
            continue;
        chosen = pane;
        if (child->isFirstResponder())
            break;
    }
    return chosen;
}

std::vector<BrowserPane*> ViewController::browserPanes() const
{
    auto all = panes();
    return { all.begin(), all.end() };
}

BrowserPane* ViewController::currentBrowserPane() const { return currentPane(); }

// Scene state

std::optional<std::string> ViewController::sceneSessionId() const
{
    // There is no identifier until the view is loaded and sits in a window of a scene. Callers
    // must expect nothing here: presentLogin then shows no login, and isLoggedInForWindow accepts
    // a login of whatever session.
    if (!isViewLoaded())
        return std::nullopt;
    auto* window = const_cast<ViewController*>(this)->view().window();
    auto* scene = window ? window->windowScene() : nullptr;
    if (!scene)
        return std::nullopt;
    return scene->session().persistentIdentifier();
}

std::string ViewController::windowSceneActivityType()
{
    return platform::Bundle::reverseDomainPrefix() + std::string(kWindowSceneActivitySuffix);
}

std::optional<platform::Dictionary> ViewController::restorationUserInfo() const
{
    if (!m_user)
        return std::nullopt;
    platform::Array ids;
    platform::Array fullscreen;
    // "ids" and "fullscreen" are filled in step, so the same index means the same pane in both.
    // restoreState relies on that.
    for (auto* pane : panes()) {
        ids.emplace_back(pane->browserId());
        fullscreen.emplace_back(pane->isFullscreenMode());
    }
    // "twinOrientation" records just whether the panes are stacked: off and side by side are both
    // stored as false, and restoreState reads false as side by side.
    platform::Dictionary info {
        { "user", m_user->id() },
        { "ids", std::move(ids) },
        { "twinAspect", static_cast<int>(m_twinAspectRatio) },
        { "twinOrientation", m_twinOrientation == TwinBrowserMode::vertical },
        { "fullscreen", std::move(fullscreen) },
    };
    if (auto session = sceneSessionId())
        info["config"] = *session;
    return info;
}

std::optional<platform::UserActivity> ViewController::stateRestorationActivity() const
{
    auto info = restorationUserInfo();
    if (!info)
        return std::nullopt;
    return platform::UserActivity { windowSceneActivityType(), std::string(kActivityTitle), std::move(*info) };
}

platform::UserActivity ViewController::makeWindowSceneActivity()
{
    platform::Dictionary info;
    // The first window starts with the current user and that user's twin settings. For a further
    // window the dictionary stays empty, so restoreState finds no user in it and a window without
    // a user shows the login.
    if (AppDelegate::connectedSceneCount() <= 1) {
        if (auto* user = UserManager::shared().user(currentUserID())) {
            auto& settings = user->settings();
            info["twinAspect"] = static_cast<int>(settings.twinModeRatio());
            info["twinOrientation"] = settings.intForKey("twinMode2") == 2;
            info["user"] = user->id();
            if (auto session = AppDelegate::firstConnectedSceneSessionId())
                info["config"] = *session;
        }
    }
    return platform::UserActivity { windowSceneActivityType(), std::string(kActivityTitle), std::move(info) };
}

bool ViewController::isLoggedInForWindow(const User& user) const
{
    auto& sessions = user.loginSessions();
    auto session = sceneSessionId();
    if (!session)
        return !sessions.empty();
    // A lone kAllSessions entry is a login that holds for each window. Otherwise the user must be
    // logged in under this window's own session.
    if (sessions.size() == 1 && sessions.begin()->first == User::kAllSessions)
        return true;
    return sessions.contains(*session);
}

void ViewController::restoreState(const platform::Dictionary& info)
{
    // The scene delegate calls this at each return to the foreground. Only the first call may act,
    // since a later one would replace the panes in use with the stored ones; the flag is set
    // before the work, so a nested call returns too.
    if (m_isRestored)
        return;
    m_isRestored = true;
    auto session = sceneSessionId();
    auto* userValue = platform::find(info, "user");
    if (!userValue || !userValue->string()) {
        std::puts("empty userActivity für restore!!!!");
        if (!m_user)
            setupBrowserControllers(nullptr);
        else
            m_user->logout(session);
        return;
    }
    m_layoutConstraints.removeAll();
    User* restored = UserManager::shared().user(*userValue->string());

    std::vector<std::optional<std::string>> ids;
    if (auto* stored = platform::find(info, "ids"); stored && stored->array()) {
        // An entry that is not a string keeps its place as a pane without an id. Dropping it would
        // shift the later ids against the "fullscreen" flags.
        for (auto& id : *stored->array())
            ids.push_back(id.string() ? std::optional<std::string>(*id.string()) : std::nullopt);
    } else {
        // Without a stored list the window gets one new pane, and a second if the user is logged
        // in here with twin mode set. Ids found in the user's tab session below replace this
        // guess.
        ids.emplace_back();
        if (restored && isLoggedInForWindow(*restored) && restored->settings().intForKey("twinMode2").value_or(0) != 0)
            ids.emplace_back();
        if (restored) {
            auto* config = platform::find(info, "config");
            std::optional<std::string_view> configSession;
            if (config && config->string())
                configSession = *config->string();
            // The tabs are looked up first under the session named by "config", then under no
            // session, where tabs saved without a scene are kept.
            auto stored = restored->tabSession().browserIds(configSession);
            if (!stored)
                stored = restored->tabSession().browserIds(std::nullopt);
            if (stored)
                ids.assign(stored->begin(), stored->end());
        }
    }
    std::vector<bool> fullscreen;
    if (auto* flags = platform::find(info, "fullscreen"); flags && flags->array()) {
        for (auto& flag : *flags->array())
            fullscreen.push_back(flag.isBoolean() && flag.boolValue());
    }
    // An unknown user, or one not logged in for this window, must not have panes opened:
    // everything read so far shrinks to one pane without a user.
    if (!restored || !isLoggedInForWindow(*restored)) {
        ids = { std::nullopt };
        restored = nullptr;
    }

    auto* aspect = platform::find(info, "twinAspect");
    if (aspect && aspect->isInteger())
        m_twinAspectRatio = aspectRatioFromRawValue(aspect->integerValue());
    else
        m_twinAspectRatio = restored ? restored->settings().twinModeRatio() : TwinBrowserAspectRatio::ratio11;
    auto* orientation = platform::find(info, "twinOrientation");
    if (orientation && orientation->isBoolean())
        m_twinOrientation = orientation->boolValue() ? TwinBrowserMode::vertical : TwinBrowserMode::horizontal;
    else
        m_twinOrientation = TwinBrowserMode::off;

    // The dictionary names the panes, so the twin right does not apply here either way: it is
    // applied as setupBrowserControllers applies it.
    if (restored && ids.size() > 1 && !restored->hasRight("userHasTwinOption"))
        ids.resize(1);

    // The window's first showing already opened these panes for this user: building them again
    // would restore every tab a second time and throw the first pages and processes away.
    if (m_user && restored && m_user->id() == restored->id()
        && showsPanes(ids, fullscreen, restored->type() == UserType::kiosk)) {
        // The panes can stay, but the login for this session and the title are still brought up to
        // date, and the layout has to follow the orientation and ratio read above.
        m_user->loginExclusively(session);
        updateSceneTitle();
        layoutBrowserControllers();
        return;
    }

    if (m_user && restored && m_user->id() == restored->id()) {
        // Iterates over a copy, because detachPane takes children out of the list being walked.
        for (auto& child : std::vector(children())) {
            if (auto* pane = dynamic_cast<WindowPane*>(child.get())) {
                detachPane(*child);
                pane->removeAllTabs();
            }
        }
    } else if (m_user) {
        // m_user is cleared before the logout, so that userLogout ignores a notice about the old
        // user and does not open a login over the window being restored. The session is saved
        // while the panes still exist, as saveWindowSession reads their tabs.
        auto* old = m_user;
        m_user = nullptr;
        saveWindowSession(*old);
        removeBrowserControllers();
        old->logout(session);
    }

    m_user = restored;
    updateSceneTitle();
    // Clears whatever panes are left, such as the one without a user that stood under a login.
    removeBrowserControllers();
    if (!m_user) {
        // One pane without user under the picker, as for a window that never had one.
        addBrowserController(makePane({}), m_twinOrientation, m_twinAspectRatio);
        presentLogin();
        return;
    }
    m_user->loginExclusively(session);
    bool isKiosk = m_user->type() == UserType::kiosk;
    for (std::size_t index = 0; index < ids.size(); ++index) {
        // A flag list shorter than the ids counts as false for the rest: two ids with {true} give
        // one fullscreen pane and one normal pane. A kiosk user gets fullscreen regardless. The
        // last member numbers the panes from 1.
        WindowPaneConfiguration configuration { ids[index], session, m_user,
            isKiosk || (index < fullscreen.size() && fullscreen[index]), static_cast<int>(index) + 1 };
        addBrowserController(makePane(configuration), m_twinOrientation, m_twinAspectRatio);
    }
}

// Panes

bool ViewController::showsPanes(
    const std::vector<std::optional<std::string>>& ids, const std::vector<bool>& fullscreen, bool isKiosk) const
{
    auto shown = panes();
    if (shown.size() != ids.size())
        return false;
    for (std::size_t index = 0; index < ids.size(); ++index) {
        // The same rule by which restoreState builds the panes. If the two differed, panes would
        // be rebuilt needlessly or kept in the wrong mode.
        bool wantsFullscreen = isKiosk || (index < fullscreen.size() && fullscreen[index]);
        // A pane asked for without an id is a new one: the pane shown serves as well.
        if ((ids[index] && shown[index]->browserId() != *ids[index]) || shown[index]->isFullscreenMode() != wantsFullscreen)
            return false;
    }
    return true;
}

std::shared_ptr<platform::ViewController> ViewController::makePane(const WindowPaneConfiguration& configuration)
{
    // Without a factory there is no pane, and addBrowserController ignores the null pointer.
    return m_paneFactory ? m_paneFactory(configuration) : nullptr;
}

void ViewController::setupBrowserControllers(User* user)
{
    // Callers that want the window's tabs stored do so beforehand, as userLogout does, because the
    // panes holding them go here.
    removeBrowserControllers();
    m_user = user;
    updateSceneTitle();
    if (!user) {
        addBrowserController(makePane({}), m_twinOrientation, m_twinAspectRatio);
        presentLogin();
        return;
    }
    auto session = sceneSessionId();
    std::vector<std::optional<std::string>> ids;
    if (auto stored = user->tabSession().browserIds(session))
        ids.assign(stored->begin(), stored->end());
    // A user without stored panes for this session starts with one new pane. An entry without an
    // id stands for that.
    if (ids.empty())
        ids.emplace_back();
    auto& settings = user->settings();
    m_twinAspectRatio = settings.twinModeRatio();
    m_twinOrientation = storedTwinMode(settings);
    // Without the twin right a stored pair {a, b} becomes {a}.
    if (ids.size() > 1 && !user->hasRight("userHasTwinOption"))
        ids.pop_back();
    // Here the user's setting applies to each pane alike, while restoreState has a flag for each.
    bool fullscreen = settings.boolForKey("fullscreenMode");
    for (std::size_t index = 0; index < ids.size(); ++index)
        addBrowserController(makePane({ ids[index], session, user, fullscreen, static_cast<int>(index) + 1 }),
            m_twinOrientation, m_twinAspectRatio);
}

void ViewController::detachPane(platform::ViewController& child)
{
    // The child is told before its view goes, and leaves the parent last. The layout afterwards
    // gives a remaining pane the whole window; with none left it does nothing.
    child.willMoveToParent(nullptr);
    child.view().removeFromSuperview();
    child.removeFromParent();
    layoutBrowserControllers();
}

void ViewController::removeBrowserControllers()
{
    m_layoutConstraints.removeAll();
    for (auto& child : std::vector(children())) {
        auto* pane = dynamic_cast<WindowPane*>(child.get());
        if (!pane)
            continue;
        pane->tearDown();
        // Tearing a pane down may already have taken it out of this window; then there is nothing
        // left to detach. The copied list still owns the child, so the pointer stays valid either
        // way.
        if (child->parent() != this)
            continue;
        detachPane(*child);
        pane->setUser(nullptr);
    }
}

void ViewController::addBrowserController(
    std::shared_ptr<platform::ViewController> pane, TwinBrowserMode orientation, TwinBrowserAspectRatio ratio)
{
    // With two children a further pane is refused, and orientation and ratio keep their values.
    // The count covers all child controllers, not just panes.
    if (!pane || children().size() > 1)
        return;
    m_twinAspectRatio = ratio;
    m_twinOrientation = orientation;
    addChild(pane);
    view().addSubview(pane->view().sharedView());
    pane->view().setClipsToBounds(true);
    pane->didMoveToParent(this);
    layoutBrowserControllers();
}

TwinBrowserMode ViewController::effectiveTwinOrientation(TwinBrowserMode mode) const
{
    // A phone ignores the chosen direction and follows its shape: 390 by 844 stacks the panes, 844
    // by 390 sets them side by side, as does a square. Off stays off.
    if (mode == TwinBrowserMode::off || !isPhone())
        return mode;
    auto size = const_cast<ViewController*>(this)->view().bounds().size;
    return size.width < size.height ? TwinBrowserMode::vertical : TwinBrowserMode::horizontal;
}

void ViewController::layoutBrowserControllers()
{
    auto all = panes();
    // The code below dereferences the last pane after its loop, so it needs at least one.
    if (all.empty() || !isViewLoaded())
        return;
    // The old set must go first: its edges and ratio would contradict the new ones after a change
    // of direction or number of panes.
    m_layoutConstraints.removeAll();
    auto mode = effectiveTwinOrientation(m_twinOrientation);
    // Ratios apply to widths alone. Stacked panes, and panes on a phone, are of equal length.
    double factor = mode == TwinBrowserMode::horizontal && !isPhone() ? widthFactor(m_twinAspectRatio) : 1.0;
    bool vertical = mode == TwinBrowserMode::vertical;
    using platform::LayoutAttribute;
    auto& root = view();
    auto constrain = [&](platform::LayoutItem& first, LayoutAttribute firstAttribute, platform::LayoutItem& second,
                         LayoutAttribute secondAttribute, double multiplier, double constant) {
        m_layoutConstraints.add(platform::LayoutConstraint::make(
            first, firstAttribute, platform::LayoutRelation::Equal, &second, secondAttribute, multiplier, constant));
    };
    // From here on the code speaks of a direction along which panes follow each other, and the one
    // across it, so a single loop serves both arrangements. Stacked panes run from top to bottom
    // and are pinned left and right.
    auto crossStart = vertical ? LayoutAttribute::Left : LayoutAttribute::Top;
    auto crossEnd = vertical ? LayoutAttribute::Right : LayoutAttribute::Bottom;
    auto start = vertical ? LayoutAttribute::Top : LayoutAttribute::Left;
    auto end = vertical ? LayoutAttribute::Bottom : LayoutAttribute::Right;
    auto length = vertical ? LayoutAttribute::Height : LayoutAttribute::Width;
    platform::View* previous = nullptr;
    for (auto* pane : all) {
        auto& current = pane->viewController().view();
        constrain(root, crossStart, current, crossStart, 1, 0);
        constrain(root, crossEnd, current, crossEnd, 1, 0);
        if (!previous)
            constrain(root, start, current, start, 1, 0);
        else {
            // A gap of one point, which the root's colour shows as a divider.
            constrain(*previous, end, current, start, 1, -1);
            // Ties the earlier pane to `factor` times the length of the next, so 2.0 makes the
            // first twice as wide as the second.
            constrain(*previous, length, current, length, factor, 0);
        }
        previous = &current;
    }
    // Pins the last pane to the far edge, which together with the ratio settles the lengths.
    constrain(root, end, *previous, end, 1, 0);
    m_layoutConstraints.activate();
    placePanes(all, vertical, factor);
}

void ViewController::placePanes(const std::vector<WindowPane*>& all, bool vertical, double factor)
{
    // The frames the constraints describe, set at once: the layout pass settles constraints by
    // relaxation, and it keeps a solution it starts from.
    auto bounds = view().bounds();
    double total = vertical ? bounds.height() : bounds.width();
    // Each pane is `factor` times as long as the next; one point between them.
    std::vector<double> lengths(all.size(), 1.0);
    // Works back from the last pane, whose share is 1. `all` must not be empty, or size() - 1
    // would wrap around.
    for (std::size_t index = all.size() - 1; index-- > 0;)
        lengths[index] = lengths[index + 1] * factor;
    double sum = 0;
    for (auto length : lengths)
        sum += length;
    // With two panes, factor 2 and a width of 1001 the shares are 2 and 1, and 1000 points remain
    // beside the gap. The unit is 333.3, so the first pane is 666.7 wide and the second starts at
    // 667.7. The maximum with 0 keeps a tiny window from giving negative lengths.
    double unit = std::max(0.0, total - static_cast<double>(all.size() - 1)) / sum;
    double position = 0;
    for (std::size_t index = 0; index < all.size(); ++index) {
        double length = lengths[index] * unit;
        platform::Rect frame = vertical ? platform::Rect { { bounds.minX(), position }, { bounds.width(), length } }
                                        : platform::Rect { { position, bounds.minY() }, { length, bounds.height() } };
        all[index]->viewController().view().setFrame(frame);
        position += length + 1;
    }
    // viewDidLayoutSubviews compares with this size and places the panes again only after it
    // changed.
    m_placedSize = bounds.size;
}

void ViewController::focusOtherBrowserController()
{
    int old = m_twinFocusIndex;
    m_twinFocusIndex = 1 - old;
    auto all = panes();
    if (all.empty())
        return;
    // The index alternates between 0 and 1: from 0 the focus goes to the last pane, from 1 to the
    // first. A single pane is both, and so gets the focus each time.
    auto* pane = old == 1 ? all.front() : all.back();
    pane->focusActiveTab();
    auto& paneView = pane->viewController().view();
    paneView.setAlpha(kFocusDimAlpha);
    // The views have no animations: the pane comes back to full opacity when the fade would end.
    std::weak_ptr<platform::View> weakView = paneView.sharedView();
    // The view is held weakly, as its pane may be closed before the delay ends.
    scheduleAfter(kFocusAnimationDuration, [weakView](ViewController&) {
        if (auto view = weakView.lock())
            view->setAlpha(1.0);
    });
}

void ViewController::swapBrowserControllers()
{
    if (panes().size() < 2)
        return;
    // Moving the first child to the end reverses the order, and the layout follows the order of
    // the children. The local pointer keeps the controller alive while it has no parent. The ratio
    // belongs to the positions: with 2:1 the pane that comes to the front gets the larger part.
    auto first = children().front();
    first->willMoveToParent(nullptr);
    first->view().removeFromSuperview();
    first->removeFromParent();
    addChild(first);
    view().addSubview(first->view().sharedView());
    first->didMoveToParent(this);
    layoutBrowserControllers();
}

WindowPane* ViewController::otherBrowserController(const WindowPane& pane) const
{
    for (auto* candidate : panes()) {
        if (candidate != &pane)
            return candidate;
    }
    return nullptr;
}

// Users of the window

void ViewController::loginCurrentUser()
{
    // The window's own user comes before the stored current one. Either must be logged in for this
    // window, else the login is shown over an empty pane.
    User* user = m_user;
    if (!user)
        user = UserManager::shared().user(currentUserID());
    if (!user) {
        setupBrowserControllers(nullptr);
        return;
    }
    setupBrowserControllers(isLoggedInForWindow(*user) ? user : nullptr);
}

void ViewController::presentLogin()
{
    // The login can come up only when nothing else is presented. The method calls itself again
    // after the dismissal, which also deals with a screen that was presented meanwhile.
    if (presentedViewController()) {
        auto weak = weakSelf();
        presentedViewController()->dismiss(false, [weak] {
            if (auto self = weak.lock())
                self->presentLogin();
        });
        return;
    }
    if (!sceneSessionId())
        return;
    auto weak = weakSelf();
    LoginViewController::present(*this, [weak](User& user) {
        auto self = weak.lock();
        // The window went away while its login was open. The choice still counts, but as a login
        // without a session.
        if (!self) {
            user.loginExclusively(std::nullopt);
            return;
        }
        self->loginChosenUser(user);
    });
}

void ViewController::loginChosenUser(User& user)
{
    user.loginExclusively(sceneSessionId());
    // The panes are built before the delayed actions run, so that these have a pane and a user to
    // work on.
    setupBrowserControllers(&user);
    performDelayedActions();
}

void ViewController::userLogout(const platform::Notification& notification)
{
    auto* userID = platform::find(notification.userInfo, "user");
    if (!m_user || !userID || !userID->string() || *userID->string() != m_user->id())
        return;
    // A notice with a session id concerns that window alone; one without it concerns each window
    // of the user. A window that has no session ignores notices meant for a particular one.
    if (auto* session = platform::find(notification.userInfo, "sessionId"); session && session->string()) {
        auto own = sceneSessionId();
        if (!own || *own != *session->string())
            return;
    }
    saveWindowSession(*m_user);
    setupBrowserControllers(nullptr);
}

void ViewController::userDeleted(const platform::Notification& notification)
{
    // The deleted user is named by the notification's object, not by its userInfo. Unlike at a
    // logout, nothing is saved here for a user who is gone.
    auto* userID = notification.object.identifier();
    if (m_user && userID && *userID == m_user->id())
        setupBrowserControllers(nullptr);
}

void ViewController::saveWindowSession(User& user)
{
    auto session = sceneSessionId();
    auto& tabSession = user.tabSession();
    auto all = panes();
    if (session) {
        // Drops stored panes that are no longer shown, or they would come back at the next
        // restoration: with {a, b} stored and only a shown, b is removed. The loop runs over its
        // own copy, so removing is allowed. Without a session this step is skipped.
        for (auto& stored : tabSession.browserIds(session).value_or(std::vector<std::string> {})) {
            bool shown = std::ranges::any_of(all, [&](WindowPane* pane) { return pane->browserId() == stored; });
            if (!shown)
                tabSession.removeSession(session, stored);
        }
    }
    for (auto* pane : all) {
        auto tabs = pane->sessionTabs();
        auto id = pane->browserId();
        tabSession.saveTabs(session, id, tabs);
    }
}

void ViewController::updateSceneTitle()
{
    if (isPhone() || !isViewLoaded())
        return;
    auto* window = view().window();
    auto* scene = window ? window->windowScene() : nullptr;
    if (!scene)
        return;
    // Without a user the title is set to empty, so the name of the last one does not stay on the
    // window.
    scene->setTitle(m_user ? m_user->name() : std::string());
    // A desktop window has a title bar with room for its tabs, as the original had on a Mac.
    scene->setSubtitle(sceneSubtitle());
}

// "2 Tabs: First page, Second page", each title short; once the titles fill about 80
// characters the pane's remaining tabs give way to "…" and later panes are left out.
std::string ViewController::sceneSubtitle() const
{
    // While a pane's content is covered (its user is to authenticate), its tabs are not named.
    auto all = panes();
    if (std::ranges::any_of(all, [](WindowPane* pane) { return pane->hasPrivacyShield(); }))
        return localizedString("LockedUntilAuthentication");
    // Counts characters as a reader sees them, not bytes: an "ü" counts as one.
    auto length = [](std::string_view text) { return platform::graphemeClusters(text).size(); };
    std::string titles;
    std::size_t count = 0;
    for (auto* pane : all) {
        // A pane left out here is missing from the number as well, since its tabs are counted
        // further down.
        if (length(titles) > 79)
            continue;
        auto tabs = pane->shellTabs();
        count += tabs.size();
        for (auto* tab : tabs) {
            if (!titles.empty())
                titles += ", ";
            titles += shortTitle(24, tab->title());
            // Checked after a title is added, so the text can run past 81. At 70 characters, a
            // separator and a title of 20 still go in, making 92, and then the list ends.
            if (length(titles) >= 81) {
                titles += "…";
                break;
            }
        }
    }
    return fmt::format("{} {}: {}", count, localizedString(count == 1 ? "Tab" : "Tabs"), titles);
}

// Privacy shields

void ViewController::makePrivacyShields()
{
    for (auto* pane : panes())
        pane->makePrivacyShield(false);
}

void ViewController::showPrivacyShields()
{
    for (auto* pane : panes())
        pane->showPrivacyShield();
}

// What the window asks of its root

bool ViewController::prefersStatusBarHidden() const
{
    auto all = panes();
    // all_of is true for an empty list, so a window without panes has to be ruled out first, or it
    // would hide the status bar.
    return !all.empty() && std::ranges::all_of(all, [](WindowPane* pane) { return pane->prefersStatusBarHidden(); });
}

bool ViewController::prefersHomeIndicatorAutoHidden() const
{
    return (m_user && m_user->type() == UserType::kiosk) || prefersStatusBarHidden();
}

std::vector<std::shared_ptr<platform::KeyCommand>> ViewController::keyCommands()
{
    // The stand-in for shaking the device, as a simulator offers it.
    auto weak = weakSelf();
    return { platform::KeyCommand::make("z", platform::kKeyModifierControl | platform::kKeyModifierCommand, "Shake",
        "shake:", [weak](platform::Command&) {
            auto self = weak.lock();
            if (self && self->isViewLoaded() && self->view().window())
                WindowEventHook::shake(*self->view().window());
        }) };
}

void ViewController::viewDidLoad()
{
    view().setBackgroundColor(platform::Color::systemGray4());
    view().setTranslatesAutoresizingMaskIntoConstraints(false);
    auto& center = platform::NotificationCenter::defaultCenter();
    auto weak = weakSelf();
    // The closures hold the controller weakly, so these registrations do not keep the window's
    // controller alive.
    m_observers.push_back(center.addObserver(std::string(UserManager::kUserLogoutNotification), [weak](auto& notice) {
        if (auto self = weak.lock())
            self->userLogout(notice);
    }));
    m_observers.push_back(center.addObserver(std::string(UserManager::kUserDeletedNotification), [weak](auto& notice) {
        if (auto self = weak.lock())
            self->userDeleted(notice);
    }));
}

void ViewController::viewDidAppear(bool)
{
    // The view can appear again with its panes in place, or with a login open over it. Only an
    // empty window with nothing presented looks for its user, so neither is replaced.
    if (panes().empty() && !presentedViewController())
        loginCurrentUser();
}

void ViewController::viewDidLayoutSubviews()
{
    // A resize moves the panes at once, with the same direction and ratio as
    // layoutBrowserControllers uses; the constraints themselves are renewed only when a size class
    // changes.
    if (view().bounds().size != m_placedSize) {
        auto all = panes();
        auto mode = effectiveTwinOrientation(m_twinOrientation);
        if (!all.empty())
            placePanes(all, mode == TwinBrowserMode::vertical,
                mode == TwinBrowserMode::horizontal && !isPhone() ? widthFactor(m_twinAspectRatio) : 1.0);
    }
    // Turning the device or resizing the window across a size class lays the panes out again a
    // moment later.
    auto traits = traitCollection();
    // The first pass has nothing to compare with and counts as a change. The classes are stored
    // before the early return, so each pass compares with the one before it.
    bool changed = !m_lastTraitCollection || m_lastTraitCollection->horizontalSizeClass != traits.horizontalSizeClass
        || m_lastTraitCollection->verticalSizeClass != traits.verticalSizeClass;
    m_lastTraitCollection = traits;
    if (!changed)
        return;
    scheduleAfter(kTraitLayoutDelay, [](ViewController& self) { self.layoutBrowserControllers(); });
}

} // namespace vu
