/*
 * Drives windows through the app's own entry points and checks which user, panes and stored state
 * each one ends up with. A step usually has two halves: the call, then settle() or an advance of
 * the test's clock, so that queued work is done before the checks. Panes write to the shared
 * m_log, which is often cleared right before the step of interest; comparing the whole log then
 * checks order and absence as well. The session's persistent identifier ties things together,
 * being the key for a window's logins, its stored tabs and its return after a restart.
 */
#include "app/AppDelegate.h"
#include "app/LaunchSettings.h"
#include "app/SceneDelegate.h"
#include "app/SceneSessionStore.h"
#include "app/ShellWindowTest.h"
#include "app/ViewController.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/Color.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/Window.h"
#include "models/tabs/store/TabSession.h"
#include "ui/controls/LoginViewController.h"
#include "users/Settings.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vu::test {

namespace {

// Covers both ways a window can start. With the administrator logged in everywhere it opens that
// user's pane at once. After the logout a new window still gets one pane, without a user, and the
// picker lies over it until someone logs in.
TEST_F(ShellWindowTest, AFirstLaunchOpensTheAdministratorAndAWindowWithoutUserAsksForOne)
{
    auto& first = openWindow();
    EXPECT_EQ(first.session().stateRestorationActivity()->activityType, ViewController::windowSceneActivityType());
    ASSERT_EQ(panesOf(first).size(), 1u);
    EXPECT_EQ(panesOf(first)[0]->user(), &manager().adminUser()) << "the administrator starts logged in everywhere";

    manager().adminUser().logout();
    // The logout has to be worked off before the next window opens, or that window's checks would
    // mix with the first one's reaction.
    settle();
    auto& scene = openWindow();
    EXPECT_EQ(panesOf(scene).size(), 1u);
    EXPECT_EQ(panesOf(scene)[0]->user(), nullptr);
    EXPECT_TRUE(showsPicker(scene));

    logIn(manager().adminUser(), scene);
    ASSERT_EQ(panesOf(scene).size(), 1u);
    EXPECT_EQ(panesOf(scene)[0]->user(), &manager().adminUser());
    EXPECT_EQ(panesOf(scene)[0]->twinIndex(), 1);
    // The login is kept under this window's own session identifier.
    EXPECT_TRUE(manager().adminUser().isLoggedInForSession(scene.session().persistentIdentifier()));
    EXPECT_EQ(scene.title(), manager().adminUser().name());
}

// The title bar names the user and the tabs; past about 80 characters of titles the rest give way to "…".
TEST_F(ShellWindowTest, TheWindowTitleNamesTheUserAndTheTabsOfItsPanes)
{
    auto& scene = openWindow();
    auto& pane = *panesOf(scene).at(0);
    // The titles are shortened before they are joined: "News: today" is cut at the colon, and the
    // title of 32 characters is cut at a word to 21. In the fourth case three titles of 24 letters
    // and their separators make 76 characters, so "bbb" is still added, which gives 81, and "ccc"
    // gives way. In the last case the text is 67 characters long after three titles and 90 after
    // the fourth, where it ends.
    struct Case {
        std::vector<std::string> titles;
        std::string subtitle;
    } cases[] = {
        { {}, "0 Tabs: " },
        { { "Example Domain" }, "1 Tab: Example Domain" },
        { { "News: today", "Mail" }, "2 Tabs: News, Mail" },
        { { std::string(24, 'a'), std::string(24, 'a'), std::string(24, 'a'), "bbb", "ccc" },
            "5 Tabs: " + std::string(24, 'a') + ", " + std::string(24, 'a') + ", " + std::string(24, 'a') + ", bbb…" },
        { std::vector<std::string>(5, "Abcdefghij Abcdefghij Abcdefghij"),
            "5 Tabs: Abcdefghij Abcdefghij, Abcdefghij Abcdefghij, Abcdefghij Abcdefghij, Abcdefghij Abcdefghij…" },
    };
    for (auto& testCase : cases) {
        SCOPED_TRACE(testCase.subtitle);
        // The same pane serves all cases, so tabs left from the case before would add to the
        // count.
        pane.ownTabs.clear();
        for (auto& title : testCase.titles)
            pane.addTab("https://example.org/").pageTitle = title;
        // Called directly and not settled, so both titles must be set when it returns.
        root(scene).updateSceneTitle();
        EXPECT_EQ(scene.title(), manager().adminUser().name());
        EXPECT_EQ(scene.subtitle(), testCase.subtitle);
    }

    // Nobody calls updateSceneTitle after this: the window has to clear its name in answer to the
    // logout itself.
    manager().adminUser().logout();
    settle();
    EXPECT_EQ(scene.title(), "") << "a window without user has no name";
}

// The first showing opens the user's panes; the restoration as the window comes to the foreground
// asks for the same and keeps them, rather than building them, and restoring their tabs, again.
TEST_F(ShellWindowTest, AWindowRestoresItsPanesOnceAtStart)
{
    auto& scene = openWindow();
    ASSERT_EQ(panesOf(scene).size(), 1u);
    EXPECT_EQ(panesOf(scene)[0]->user(), &manager().adminUser());
    // m_panes also keeps panes a window has dropped. A size of one therefore shows that the
    // factory ran once, which a look at the window's present panes could not.
    ASSERT_EQ(m_panes.size(), 1u);
    EXPECT_EQ(panesOf(scene)[0], m_panes[0].get());
    EXPECT_EQ(std::ranges::count(m_log, m_panes[0]->browserId() + ": teardown"), 0);
}

// Each case puts a new controller into the same scene, so the session and its logins stay as they
// are and only the dictionary differs.
TEST_F(ShellWindowTest, RestorationFollowsTheDictionaryAndTheWindowLoginRule)
{
    auto& scene = openWindow();
    auto session = scene.session().persistentIdentifier();
    auto& admin = manager().adminUser();
    // Ties the administrator to this one session. Ann gets no login at all, which the fourth case
    // relies on.
    admin.loginExclusively(session);
    auto& ann = addCustomUser();
    auto& kiosk = manager().kioskUser();

    // The length of fullscreen is also the expected number of panes. An empty ids list means that
    // the pane's id is made up on the way and cannot be compared.
    struct Case {
        const char* name;
        platform::Dictionary info;
        std::vector<std::string> ids;
        std::vector<bool> fullscreen;
        User* user;
        TwinBrowserMode orientation;
    };
    // A true twinOrientation means vertical, false means horizontal, and a missing one means off.
    // The mode is restored even with a single id, as "side by side" shows. When the user cannot be
    // used, the stored ids and mode are ignored and one pane without a user is left.
    std::vector<Case> cases {
        { "two ids", { { "user", "admin" }, { "ids", platform::Array { "1", "2" } }, { "twinOrientation", true } },
            { "1", "2" }, { false, false }, &admin, TwinBrowserMode::vertical },
        { "no orientation, fullscreen pane",
            { { "user", "admin" }, { "ids", platform::Array { "1" } }, { "fullscreen", platform::Array { true } } }, { "1" },
            { true }, &admin, TwinBrowserMode::off },
        { "side by side", { { "user", "admin" }, { "ids", platform::Array { "7" } }, { "twinOrientation", false } },
            { "7" }, { false }, &admin, TwinBrowserMode::horizontal },
        { "user not logged in for the window", { { "user", ann.id() }, { "ids", platform::Array { "1" } } }, {}, { false },
            nullptr, TwinBrowserMode::off },
        { "unknown user", { { "user", "nobody" } }, {}, { false }, nullptr, TwinBrowserMode::off },
    };
    for (auto& test : cases) {
        SCOPED_TRACE(test.name);
        auto& window = replaceRoot(scene);
        window.restoreState(test.info);
        settle();
        auto panes = panesOf(scene);
        ASSERT_EQ(panes.size(), test.fullscreen.size());
        EXPECT_EQ(window.user(), test.user);
        EXPECT_EQ(window.twinOrientation(), test.orientation);
        for (std::size_t index = 0; index < panes.size(); ++index) {
            if (!test.ids.empty())
                EXPECT_EQ(panes[index]->browserId(), test.ids[index]);
            EXPECT_EQ(panes[index]->isFullscreenMode(), test.fullscreen[index]);
            // Panes of a user count from 1, so two ids give 1 and 2, while a pane without a user
            // has 0.
            EXPECT_EQ(panes[index]->twinIndex(), test.user ? static_cast<int>(index) + 1 : 0);
        }
        EXPECT_EQ(showsPicker(scene), test.user == nullptr);
        // Restoration runs once per controller.
        window.restoreState({ { "user", "admin" }, { "ids", platform::Array { "9" } } });
        EXPECT_EQ(panesOf(scene).size(), panes.size());
    }

    // The legacy session counts for every window, and a kiosk user's panes are fullscreen.
    kiosk.loginExclusively(std::string(User::kAllSessions));
    auto& kioskWindow = replaceRoot(scene);
    // The stored flag says false, so the fullscreen pane below can only come from the kiosk user.
    kioskWindow.restoreState({ { "user", "kiosk" }, { "ids", platform::Array { "k" } }, { "fullscreen", platform::Array { false } } });
    ASSERT_EQ(panesOf(scene).size(), 1u);
    EXPECT_EQ(kioskWindow.user(), &kiosk);
    EXPECT_TRUE(panesOf(scene)[0]->isFullscreenMode());
}

// Two stored ids are not enough to bring back two panes. The same dictionary gives one pane while
// the user's twin setting is off and two once it is on. The second half needs a new controller,
// because one that has restored ignores a further call.
TEST_F(ShellWindowTest, RestoredIdsKeepTheTwinRightOfTheUser)
{
    auto& scene = openWindow();
    auto& ann = addCustomUser();
    ann.settings().setValue(false, "userHasTwinOption");
    ann.loginExclusively(scene.session().persistentIdentifier());
    auto& window = replaceRoot(scene);
    window.restoreState({ { "user", ann.id() }, { "ids", platform::Array { "1", "2" } } });
    EXPECT_EQ(panesOf(scene).size(), 1u);

    ann.settings().setValue(true, "userHasTwinOption");
    auto& allowed = replaceRoot(scene);
    allowed.restoreState({ { "user", ann.id() }, { "ids", platform::Array { "1", "2" } } });
    EXPECT_EQ(panesOf(scene).size(), 2u);
}

TEST_F(ShellWindowTest, TheRestorationActivityDescribesTheWindow)
{
    auto& scene = openWindow();
    logIn(manager().adminUser(), scene);
    auto& window = root(scene);
    auto activity = window.stateRestorationActivity();
    ASSERT_TRUE(activity);
    EXPECT_EQ(activity->title, "Viduv Vidazi");
    auto& info = activity->userInfo;
    EXPECT_EQ(info.at("user"), platform::Value("admin"));
    // "ids" and "fullscreen" are parallel lists with one entry per pane, in the form that
    // restoreState reads back.
    EXPECT_EQ(info.at("ids"), platform::Value(platform::Array { panesOf(scene)[0]->browserId() }));
    EXPECT_EQ(info.at("fullscreen"), platform::Value(platform::Array { false }));
    EXPECT_EQ(info.at("config"), platform::Value(scene.session().persistentIdentifier()));

    // Without a user the session keeps the activity it had.
    window.setupBrowserControllers(nullptr);
    EXPECT_FALSE(window.stateRestorationActivity());
    auto kept = scene.session().stateRestorationActivity();
    scene.saveStateRestorationActivity();
    // Saving while there is no activity must not replace the stored one with nothing, or the
    // window would lose what it had kept for its last user.
    EXPECT_EQ(scene.session().stateRestorationActivity(), kept);
}

// Measures two panes after a real layout pass, then swaps them and moves the focus. The swap
// starts from what the last round of the loop left behind: pane "1" followed by pane "2".
TEST_F(ShellWindowTest, PanesAreLaidOutByOrientationAndRatio)
{
    auto& scene = openWindow();
    auto& admin = manager().adminUser();
    logIn(admin, scene);
    auto& window = root(scene);
    // The width is odd because one point stays free between the panes. Side by side 1200 are left
    // to share: 400 and 800 for one to two, 600 each for equal halves. One above the other, 799 of
    // the 800 are shared, which gives 399.5 each.
    window.view().setFrame({ { 0, 0 }, { 1201, 800 } });
    // One object goes through all the rounds, taken out and added again, so its frame must follow
    // the mode of the current round.
    auto second = std::make_shared<ShellFakePane>(WindowPaneConfiguration { "2", std::nullopt, &admin, false, 2 }, m_log);
    struct Case {
        TwinBrowserMode mode;
        TwinBrowserAspectRatio ratio;
        platform::Size first;
        platform::Size second;
    };
    // The ratio counts only for horizontal. The off and vertical rounds pass an uneven ratio as
    // well and still expect equal panes.
    for (auto [mode, ratio, first, secondSize] : std::vector<Case> {
             { TwinBrowserMode::horizontal, TwinBrowserAspectRatio::ratio12, { 400, 800 }, { 800, 800 } },
             { TwinBrowserMode::horizontal, TwinBrowserAspectRatio::ratio21, { 800, 800 }, { 400, 800 } },
             { TwinBrowserMode::off, TwinBrowserAspectRatio::ratio21, { 600, 800 }, { 600, 800 } },
             { TwinBrowserMode::vertical, TwinBrowserAspectRatio::ratio12, { 1201, 399.5 }, { 1201, 399.5 } },
         }) {
        window.removeBrowserControllers();
        window.addBrowserController(std::make_shared<ShellFakePane>(WindowPaneConfiguration { "1", std::nullopt, &admin, false, 1 }, m_log), mode, ratio);
        window.addBrowserController(second, mode, ratio);
        window.addBrowserController(std::make_shared<ShellFakePane>(WindowPaneConfiguration { "3" }, m_log), mode, ratio);
        // The frames are not read before this, since adding a pane need not have placed it yet.
        window.view().layoutIfNeeded();
        auto panes = window.panes();
        ASSERT_EQ(panes.size(), 2u) << "a third pane is dropped";
        EXPECT_EQ(panes[0]->viewController().view().frame().size, first);
        EXPECT_EQ(panes[1]->viewController().view().frame().size, secondSize);
    }

    window.swapBrowserControllers();
    EXPECT_EQ(window.panes()[0]->browserId(), "2");
    window.focusOtherBrowserController();
    EXPECT_EQ(window.twinFocusIndex(), 1);
    EXPECT_EQ(window.panes()[1]->viewController().view().alpha(), 0.7);
}

// The same user is logged in to two windows, so the two kinds of notice can be told apart: a
// logout for one session empties just that window, while deleting the user empties the one that is
// left.
TEST_F(ShellWindowTest, LogoutAndDeletionNoticesReachOnlyTheirWindows)
{
    auto& first = openWindow();
    auto& second = openWindow();
    auto& ann = addCustomUser();
    logIn(ann, first);
    logIn(ann, second);
    ann.logout(first.session().persistentIdentifier());
    settle();
    EXPECT_EQ(root(first).user(), nullptr);
    EXPECT_EQ(root(second).user(), &ann);

    // Ann is the one user added here and sits at index 0. The checks after this look at the window
    // only and no longer touch ann.
    manager().removeUser(0);
    settle();
    EXPECT_EQ(root(second).user(), nullptr);
    EXPECT_TRUE(showsPicker(second));
}

// The administrator stays logged in, so the picker comes from the direct call and not from a
// logout. The plain screen is put up first and without animation, which makes the window busy at
// the moment presentLogin is called.
TEST_F(ShellWindowTest, ThePickerWaitsForAScreenTheWindowShowsToClose)
{
    auto& scene = openWindow();
    auto& window = root(scene);
    window.present(std::make_shared<platform::ViewController>(), false);
    window.presentLogin();
    settle();
    // This looks at the screen the root controller presents, so it holds only once the plain
    // screen has given up its place.
    EXPECT_TRUE(showsPicker(scene));
}

TEST_F(ShellWindowTest, SavingAOnePaneWindowForgetsTheSecondStoredPane)
{
    auto& scene = openWindow();
    auto& admin = manager().adminUser();
    auto session = scene.session().persistentIdentifier();
    // Stores two panes for the window by hand, as if it had last been saved with a twin.
    admin.tabSession().mutableSessions()[session] = platform::Dictionary { { "a", platform::Dictionary {} }, { "b", platform::Dictionary {} } };
    admin.loginExclusively(session);
    auto& window = replaceRoot(scene);
    window.restoreState({ { "user", "admin" }, { "ids", platform::Array { "a" } } });
    // The window was restored with "a" alone. Saving has to take "b" out of the stored session
    // too, or its id would still be listed for this window.
    window.saveWindowSession(admin);
    EXPECT_EQ(admin.tabSession().browserIds(session), std::vector<std::string> { "a" });
}

// Sends three kinds of work to a window under the picker: widget tasks, a shortcut and an item
// left by the share extension. None of it may be lost or run early, and after the login it has to
// run in a fixed order.
TEST_F(ShellWindowTest, WorkThatArrivesBeforeAUserRunsAfterTheLogin)
{
    // Logged out before the window opens, so the window never has a user until logIn below.
    manager().adminUser().logout();
    auto& scene = openWindow();
    auto& window = root(scene);
    auto* suite = platform::UserDefaults::suite(platform::Bundle::appGroupIdentifier());
    // The item sits in the defaults suite of the app group, not in the standard defaults, and has
    // to be removed there once it is used.
    suite->setObject("shareExtensionItems", platform::Dictionary { { "url", "https://shared.example/" }, { "destination", 2 } });
    window.addWidgetTask(std::string("https://widget.example/"), std::nullopt);
    window.addWidgetTask(std::nullopt, std::string("search"));
    // A name no task goes by. It must leave no entry, which the comparison of the whole log below
    // confirms.
    window.addWidgetTask(std::nullopt, std::string("foo"));
    platform::ShortcutItem quickAction { "NewTab", "", {} };
    // The completion reports the shortcut as handled, although it is only put aside until the
    // login.
    scene.delegate()->performActionForShortcutItem(scene, quickAction, [](bool handled) { EXPECT_TRUE(handled); });
    EXPECT_TRUE(suite->objectForKey("shareExtensionItems").dictionary()) << "kept until a user is logged in";
    EXPECT_TRUE(window.delayedShortCutAction());

    m_log.clear();
    logIn(manager().adminUser(), scene);
    // Read after the login, as the login can put another pane in the window.
    auto pane = panesOf(scene)[0]->browserId();
    EXPECT_FALSE(suite->objectForKey("shareExtensionItems").dictionary());
    EXPECT_FALSE(window.delayedShortCutAction());
    // The log is read a second later on the test's clock, so entries that a timer holds back for
    // up to that long are in it.
    m_clock.advance(platform::RunLoop::Duration(1.0));
    settle();
    // The widget tasks come first in the order they were added, then the shortcut, then the shared
    // item. That item is stored with destination 2 and still opens with 0, so the stored number is
    // not what the pane receives.
    std::vector<std::string> expected {
        pane + ": open https://widget.example/ 0",
        fmt::format("{}: {} - -1", pane, ToolbarItemType(ToolbarItemType::addressButton).rawValue()),
        fmt::format("{}: {} - -1", pane, ToolbarItemType(ToolbarItemType::createTab).rawValue()),
        pane + ": open https://shared.example/ 0",
    };
    // The login can replace the pane, and the old one's teardown is not part of the work compared
    // here.
    std::erase_if(m_log, [](auto& entry) { return entry.ends_with("teardown"); });
    EXPECT_EQ(m_log, expected);
}

// The number at the end of an entry is the destination. With new tabs for outside addresses
// switched on it is 3 while the background setting is on and 2 while it is off.
TEST_F(ShellWindowTest, AWidgetAddressOpensByTheExternalURLSettings)
{
    auto& scene = openWindow();
    auto& admin = manager().adminUser();
    logIn(admin, scene);
    admin.settings().setValue(true, "newTabForExternalURL");
    admin.settings().setValue(true, "openTabInBackground");
    m_log.clear();
    // The window has a user, so the task runs within the call and reads the settings as they are
    // now. That is why the setting can be changed between the two calls without settling.
    root(scene).addWidgetTask(std::string("https://a.example/"), std::nullopt);
    admin.settings().setValue(false, "openTabInBackground");
    root(scene).addWidgetTask(std::string("https://b.example/"), std::nullopt);
    auto pane = panesOf(scene)[0]->browserId();
    EXPECT_EQ(m_log, (std::vector<std::string> { pane + ": open https://a.example/ 3", pane + ": open https://b.example/ 2" }));
}

TEST_F(ShellWindowTest, TheClipboardIsCheckedOncePerChange)
{
    auto& scene = openWindow();
    auto& admin = manager().adminUser();
    logIn(admin, scene);
    auto& pasteboard = platform::Pasteboard::general();
    pasteboard.setString("example.org/page");
    auto& window = root(scene);
    // With the setting off the clipboard is left alone and not marked as seen, so the same content
    // still counts as new when the setting is switched on below.
    window.checkClipboardURL();
    EXPECT_EQ(admin.settings().intForKey("openURLFromClipboardHash").value_or(0), 0) << "the setting is off";

    admin.settings().setValue(true, "openURLFromClipboard");
    window.checkClipboardURL();
    // Despite its key, the stored value is the pasteboard's change count and not a hash of the
    // text. Keeping it lets a later check tell whether anything was copied since.
    EXPECT_EQ(admin.settings().intForKey("openURLFromClipboardHash"), pasteboard.changeCount());
}


// Closing two of three windows must end their logins and drop their tabs, while the last window is
// treated as the end of the session and keeps both. Ann is logged in to all three, so the same
// user shows both outcomes.
TEST_F(ShellWindowTest, DiscardedWindowsEndTheirSessionsExceptTheLastOne)
{
    auto& first = openWindow();
    auto& second = openWindow();
    auto& third = openWindow();
    auto& ann = addCustomUser();
    // The identifiers are copies, because they are still needed after the windows are gone.
    auto firstId = first.session().persistentIdentifier();
    auto secondId = second.session().persistentIdentifier();
    auto thirdId = third.session().persistentIdentifier();
    logIn(ann, first);
    logIn(ann, second);
    logIn(ann, third);
    for (auto* id : { &firstId, &secondId, &thirdId })
        ann.tabSession().mutableSessions()[*id] = platform::Dictionary { { "1", platform::Dictionary {} } };
    auto& guest = manager().guestUser();
    // The guest belongs to the legacy session and so to no single window.
    guest.loginExclusively(std::string(User::kAllSessions));

    // These keep the sessions alive past the disconnect, which takes the scenes away, so they can
    // be handed to the delegate.
    auto firstSession = first.sharedSession();
    auto secondSession = second.sharedSession();
    auto& application = platform::Application::shared();
    // Both windows are disconnected before the delegate hears of the discard, so only the third is
    // connected when it decides what to keep.
    application.disconnectScene(first);
    application.disconnectScene(second);
    m_delegate.didDiscardSceneSessions(application, { firstSession, secondSession });
    settle();
    EXPECT_FALSE(ann.loginSessions().contains(firstId));
    EXPECT_FALSE(ann.loginSessions().contains(secondId));
    EXPECT_TRUE(ann.loginSessions().contains(thirdId));
    EXPECT_FALSE(ann.tabSession().sessions().contains(firstId));
    EXPECT_TRUE(ann.tabSession().sessions().contains(thirdId));
    EXPECT_FALSE(guest.isLoggedIn()) << "a user of the legacy session leaves with any window";

    // The last window keeps its logins and tabs for the next launch.
    application.requestSceneSessionDestruction(third.session());
    settle();
    EXPECT_TRUE(ann.loginSessions().contains(thirdId));
    EXPECT_TRUE(ann.tabSession().sessions().contains(thirdId));
    // The user of the last window is remembered for the next launch.
    EXPECT_EQ(platform::UserDefaults::standard().stringForKey("currentUserID"), ann.id());
}

// Plays a restart within one process: store the window, throw away the application state and the
// users, then reconnect from the same sessions file. The session, the user and the pane's id must
// all be the ones from before.
TEST_F(ShellWindowTest, WindowsAndTheirUsersComeBackAfterARestart)
{
    auto& ann = addCustomUser();
    auto& scene = openWindow();
    logIn(ann, scene);
    // These three are copied as plain values, because neither the scene nor ann can be used after
    // the resets below.
    auto session = scene.session().persistentIdentifier();
    auto pane = panesOf(scene)[0]->browserId();
    auto annId = ann.id();
    // Going to the background is the app's chance to store the window before it ends.
    scene.enterBackground();
    settle();

    // A new process: a fresh application object, user manager and delegate.
    platform::Application::shared().reset();
    UserManager::resetShared();
    // Reads the same sessions file as the fixture's delegate, which still exists but no longer
    // gets the application's calls.
    AppDelegate delegate({ .paneFactory = paneFactory(), .sessionsFile = m_root / "SceneSessions.plist" });
    platform::Application::shared().setDelegate(&delegate);
    delegate.reconnectSessions(platform::Application::shared());
    settle();
    auto scenes = platform::Application::shared().connectedScenes();
    ASSERT_EQ(scenes.size(), 1u);
    EXPECT_EQ(scenes[0]->session().persistentIdentifier(), session);
    ASSERT_TRUE(root(*scenes[0]).user());
    EXPECT_EQ(root(*scenes[0]).user()->id(), annId);
    ASSERT_EQ(panesOf(*scenes[0]).size(), 1u);
    EXPECT_EQ(panesOf(*scenes[0])[0]->browserId(), pane);
    // A new window gets an identifier of its own.
    EXPECT_NE(platform::Application::shared().connectScene().session().persistentIdentifier(), session);
    // The second delegate is local and dies at the end of this test, before the fixture resets the
    // application, so it has to be let go here.
    platform::Application::shared().reset();
}

TEST_F(ShellWindowTest, ABrokenSessionsFileIsKeptAsideAndOneWindowOpens)
{
    auto file = m_root / "SceneSessions.plist";
    // The text breaks off inside a value, so the file cannot be parsed at all.
    ASSERT_TRUE(writeFile(file, "<plist><dict><key>sessions</key><string>x"));
    // The failure must not stop the start: an ordinary window opens, and the file is moved to a
    // name of its own so that its content is not lost when sessions are stored again.
    m_delegate.reconnectSessions(platform::Application::shared());
    settle();
    EXPECT_EQ(platform::Application::shared().connectedScenes().size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(m_root / "SceneSessions.plist.unreadable"));
}

// Uses the store alone, without opening a window. First a place goes through save and load
// unchanged, and a session without one does not gain a default. Then damaged records are written
// straight to the file.
TEST_F(ShellWindowTest, AWindowsPlaceComesBackAndAPlaceNoScreenHasIsLeftOut)
{
    SceneSessionStore store(m_root / "SceneSessions.plist");
    auto placed = std::make_shared<platform::SceneSession>("placed");
    placed->setWindowPlacement(platform::WindowPlacement { { 900, 640 }, platform::Point { 40, 30 }, true });
    auto unplaced = std::make_shared<platform::SceneSession>("unplaced");
    ASSERT_TRUE(store.save({ placed, unplaced }));
    auto loaded = store.load();
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_EQ(loaded[0]->windowPlacement(), placed->windowPlacement());
    EXPECT_FALSE(loaded[1]->windowPlacement());

    // Records another program (or a broken disk) left: each session stays, without a place.
    struct Case {
        const char* name;
        platform::Value record;
    };
    // Each record fails in its own way: too small, of the wrong type, too large, not a number, or
    // no dictionary at all. NaN needs its own case because it is neither smaller nor larger than
    // any limit, so a plain range check can let it through.
    for (auto& [name, record] : std::vector<Case> {
             { "no size", platform::Dictionary { { "width", 0 }, { "height", 600 } } },
             { "a size of text", platform::Dictionary { { "width", "wide" }, { "height", 600 } } },
             { "a size no screen has", platform::Dictionary { { "width", 1e9 }, { "height", 600 } } },
             { "no number", platform::Dictionary { { "width", std::nan("") }, { "height", 600 } } },
             { "no record", "800x600" },
         }) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(platform::writePropertyListFile(m_root / "SceneSessions.plist",
            platform::Dictionary { { "sessions", platform::Array { platform::Dictionary { { "id", "s" }, { "window", record } } } } }));
        auto sessions = store.load();
        // A bad place costs only the place. The session itself must still load, or the window
        // would lose its tabs over a wrong size.
        ASSERT_EQ(sessions.size(), 1u);
        EXPECT_FALSE(sessions[0]->windowPlacement());
    }
}

TEST_F(ShellWindowTest, AClickOnTheClipboardNoticeOpensItsAddressInANewTab)
{
    auto& scene = openWindow();
    auto pane = panesOf(scene)[0]->browserId();
    platform::Pasteboard::general().setString("https://clip.example/page");
    m_log.clear();
    // This identifier has a foreign prefix and must open nothing. The single entry expected below
    // shows that only the second call counted.
    m_delegate.didReceiveNotificationResponse("org.other.urlinpasteboard.1");
    // Only the start of the identifier matters for the choice; the address comes from the
    // pasteboard and not from the notice.
    m_delegate.didReceiveNotificationResponse(platform::Bundle::reverseDomainPrefix() + ".urlinpasteboard.786000000.5");
    EXPECT_EQ(m_log, std::vector<std::string> { pane + ": open https://clip.example/page 2" });
}

TEST_F(ShellWindowTest, TheLaunchShowsWhatIsNewOnceASecondLater)
{
    // Counts the showings in place of the real screen, and never calls the completion.
    struct ShellWindowNewInApp : NewInAppScreen {
        int shown = 0;
        void presentNewInApp(platform::ViewController&, Completion) override { ++shown; }
    } screen;
    NewInAppScreen::setCurrent(&screen);
    // The fixture stores a known version, which would keep the screen away.
    platform::UserDefaults::standard().removeObjectForKey("knownAppVersion");
    EXPECT_TRUE(m_delegate.didFinishLaunching(platform::Application::shared()));
    openWindow();
    // Stops just short of the second, and the 0.1 below completes it, so both a showing that comes
    // too early and one that is missing would be noticed.
    m_clock.advance(platform::RunLoop::Duration(0.9));
    settle();
    EXPECT_EQ(screen.shown, 0);
    m_clock.advance(platform::RunLoop::Duration(0.1));
    settle();
    EXPECT_EQ(screen.shown, 1);
    // The screen is a local object, so the shared pointer to it must be cleared before the test
    // ends.
    NewInAppScreen::setCurrent(nullptr);
}

TEST_F(ShellWindowTest, ALoginAppliesTheUsersAppearanceToItsWindowsOnce)
{
    auto& ann = addCustomUser();
    // The value 2 selects the dark style and 0, used further down, follows the system. The dark
    // style is also why the tint for dark mode applies: "#ff0000" becomes full red, with 1 for red
    // and 0 for green and blue.
    ann.settings().setValue(2, "appearance");
    ann.settings().setValue("#ff0000", "tintColorDarkMode");
    auto& scene = openWindow();
    logIn(ann, scene);
    auto& window = *scene.windows().front();
    EXPECT_EQ(window.traitCollection().userInterfaceStyle, platform::UserInterfaceStyle::Light) << "not before 0.2 s";
    // Reaches the delay exactly. Before it the window still has the light style, although the
    // login is complete.
    m_clock.advance(platform::RunLoop::Duration(0.2));
    settle();
    EXPECT_EQ(window.traitCollection().userInterfaceStyle, platform::UserInterfaceStyle::Dark);
    EXPECT_EQ(window.tintColor(), platform::Color(1, 0, 0, 1));

    // "System" chosen again: the window goes back to the desktop's style.
    window.setSystemUserInterfaceStyle(platform::UserInterfaceStyle::Light);
    ann.settings().setValue(0, "appearance");
    // Called directly here, so the change shows without waiting for the delay.
    AppDelegate::applyWindowAppearance();
    EXPECT_EQ(window.traitCollection().userInterfaceStyle, platform::UserInterfaceStyle::Light);
    // Nothing is applied again after this, so the window must follow the desktop by itself.
    window.setSystemUserInterfaceStyle(platform::UserInterfaceStyle::Dark);
    EXPECT_EQ(window.traitCollection().userInterfaceStyle, platform::UserInterfaceStyle::Dark) << "and follows it";
}

// Goes through one round of background and return with two panes. The stored ids are dropped on
// the way out because of the launch setting, while the panes in the open window stay and both take
// part in raising the shields.
TEST_F(ShellWindowTest, TheBackgroundAppliesOpenAtLaunchAndRaisesTheShieldsOfBothPanes)
{
    auto& scene = openWindow();
    auto& admin = manager().adminUser();
    auto session = scene.session().persistentIdentifier();
    // Stored by hand, so there is something for the background step to remove.
    admin.tabSession().mutableSessions()[session] = platform::Dictionary { { "a", platform::Dictionary {} }, { "b", platform::Dictionary {} } };
    auto& window = replaceRoot(scene);
    window.restoreState({ { "user", "admin" }, { "ids", platform::Array { "a", "b" } } });
    admin.settings().setValue(2, "openAtLaunch");
    m_log.clear();
    scene.enterBackground();
    settle();
    EXPECT_FALSE(admin.tabSession().browserIds(session)) << "the panes start afresh next time";
    // Keeps just the shield entries, since other requests in the log are not the subject here.
    std::erase_if(m_log, [](auto& entry) { return !entry.ends_with("Shield"); });
    EXPECT_EQ(m_log, (std::vector<std::string> { "a: makePrivacyShield", "b: makePrivacyShield" }));
    m_log.clear();
    // Not settled before the check: the shields must be asked for within the activation itself,
    // first pane first.
    scene.activate();
    std::erase_if(m_log, [](auto& entry) { return !entry.ends_with("Shield"); });
    EXPECT_EQ(m_log, (std::vector<std::string> { "a: showPrivacyShield", "b: showPrivacyShield" }));
}

TEST_F(ShellWindowTest, AReturnToTheForegroundAppliesTheResetSwitchesFirst)
{
    auto& scene = openWindow();
    auto& defaults = platform::UserDefaults::standard();
    // A switch set from outside the window. It works once: the return to the foreground applies it
    // and turns it off, or it would reset the sessions at each return.
    defaults.setObject("resetCurrentSessions", true);
    scene.enterBackground();
    scene.activate();
    settle();
    EXPECT_FALSE(defaults.boolForKey("resetCurrentSessions"));
    // The reset must still leave the window with a pane.
    EXPECT_EQ(panesOf(scene).size(), 1u);
}

} // namespace

} // namespace vu::test
