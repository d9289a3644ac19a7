// The outside links on the real root controller: Handoff, the App Intents, the key window's
// pane as the watch and the intents find it, and what the launch installs for them.

#include "app/Handoff.h"
#include "app/ShellWindowTest.h"
#include "app/TwinBrowserMenuViewController.h"

#include "screens/commands/menus/CommandPanels.h"
#include "ui/shell/CommandScreenMakers.h"
#include "users/Settings.h"
#include "users/settings/LegacySettingsConversion.h"

#if VU_HAS_GTK_APPLICATION
#include "platform/foundation/Bundle.h"
#include "platform/ui/gtk/GTKApplication.h"
#include "support/PrivateSessionBus.h"
#include "support/RunUntil.h"

#include <gio/gio.h>

#include <algorithm>
#endif

#include <fmt/ranges.h>
#include <gtest/gtest.h>

namespace vu::test {

namespace {

    // The activity gets no webpageURL here, so whatever receives it has only the records under
    // "session" to open tabs from.
    platform::UserActivity browsingActivity(platform::Array session)
    {
        platform::UserActivity activity { .activityType = browsingActivityType() };
        activity.userInfo.emplace("session", std::move(session));
        return activity;
    }

    // One entry of the "session" array. The tests use this shape in both directions: to build an
    // activity that is handed over, and to compare with the one the key window offers.
    platform::Dictionary sessionTabRecord(std::string url, bool active)
    {
        return { { "url", std::move(url) }, { "active", active } };
    }

    class ShellOutsideLinksTest : public ShellWindowTest {
    protected:
        // The makers live outside the fixture and outlast it. Emptying them here keeps what one
        // test's launch installed from serving a command in the next test.
        ~ShellOutsideLinksTest() override { commandScreenMakers() = {}; }

        // The entry a pane keeps for a toolbar command that comes without an address: the
        // command's raw value followed by the fixed " - -1".
        std::string paneEntry(ToolbarItemType::Case command)
        {
            return fmt::format("{} - -1", ToolbarItemType(command).rawValue());
        }
    };

} // namespace

// The run loop is not settled here, so the conversion flag, the intents and the twin panel must
// all be in place when didFinishLaunching returns.
TEST_F(ShellOutsideLinksTest, TheLaunchConvertsOldSettingsAndOffersTheIntentsAndTheTwinMenu)
{
    auto& application = platform::Application::shared();
    ASSERT_TRUE(m_delegate.didFinishLaunching(application));

    EXPECT_TRUE(platform::UserDefaults::standard().boolForKey(kHasConvertedLegacySettingsKey));
    // The names are compared as a whole list, so an added intent or another order fails here too.
    EXPECT_EQ(application.actionNames(), (std::vector<std::string> { "BookmarkAppIntent", "ShortcutAppIntent" }));

    // The twin command opens the twin menu.
    auto menu = ToolbarItemType(ToolbarItemType::twinMenu).panelController({ .user = manager().adminUser() });
    // The cast gives null for a missing panel as well as for one of another type, so this one
    // check covers both.
    ASSERT_TRUE(std::dynamic_pointer_cast<TwinBrowserMenuViewController>(menu));
}

TEST_F(ShellOutsideLinksTest, OutsideRequestsReachTheKeyWindowsCurrentPane)
{
    auto& application = platform::Application::shared();
    // The launch has to come before the intents are run, since it registers the names that
    // activateAction looks up.
    m_delegate.didFinishLaunching(application);
    auto& first = openWindow();
    auto& second = openWindow();
    // The window opened last is the key one without being asked.
    EXPECT_EQ(keyWindowPane(), panesOf(second)[0]);
    first.windows().front()->makeKeyAndVisible();
    auto* pane = panesOf(first)[0];
    ASSERT_EQ(keyWindowPane(), pane);

    // Drops what the opening recorded, so the count below covers the two intents alone.
    pane->actions.clear();
    EXPECT_TRUE(application.activateAction("ShortcutAppIntent", "newtab"));
    EXPECT_TRUE(application.activateAction("BookmarkAppIntent", "https://bookmark.example/"));
    // Stops the test before the two entries are read by index.
    ASSERT_EQ(pane->actions.size(), 2u) << fmt::format("{}", fmt::join(pane->actions, "|"));
    EXPECT_EQ(pane->actions[0], paneEntry(ToolbarItemType::createTab));
    // Only the start is compared. The space after the address shows that it ends there, and what
    // follows it is left open.
    EXPECT_TRUE(pane->actions[1].starts_with("open https://bookmark.example/ ")) << pane->actions[1];
}

TEST_F(ShellOutsideLinksTest, OnlyTheKeyWindowOffersItsTabsAsItsBrowsingActivity)
{
    auto& admin = manager().adminUser();
    admin.settings().setValue(true, "handOffEnabled");
    auto& first = openWindow();
    auto& second = openWindow();
    auto* pane = panesOf(first)[0];
    // The tab's own flag and the pane's index are separate values in the fake, so both are set to
    // make this the active tab.
    pane->addTab("https://first.example/").active = true;
    pane->activeIndex = 0;

    root(first).updateBrowsingActivity();
    EXPECT_FALSE(root(first).browsingActivity()) << "the other window is key";

    first.windows().front()->makeKeyAndVisible();
    root(first).updateBrowsingActivity();
    // This refers to what the controller itself holds. It must be read before the update below,
    // which empties it.
    auto& activity = root(first).browsingActivity();
    ASSERT_TRUE(activity);
    EXPECT_EQ(activity->activityType, browsingActivityType());
    EXPECT_EQ(activity->webpageURL, "https://first.example/");
    EXPECT_EQ(activity->userInfo.at("session"), platform::Value(platform::Array { sessionTabRecord("https://first.example/", true) }));
    EXPECT_FALSE(root(second).browsingActivity());

    // The first window is still key, so the setting alone takes back the activity already offered.
    admin.settings().setValue(false, "handOffEnabled");
    root(first).updateBrowsingActivity();
    EXPECT_FALSE(root(first).browsingActivity());
}

TEST_F(ShellOutsideLinksTest, AHandedOverActivityReplacesTheWindowsPaneAndWaitsForALogin)
{
    auto& admin = manager().adminUser();
    auto& scene = openWindow();
    // The fixture's m_panes also owns this pane, so the pointer stays valid after the window has
    // let the pane go.
    auto* replaced = panesOf(scene)[0];
    auto oldPane = replaced->browserId();
    auto activity = browsingActivity({ sessionTabRecord("https://a.example/", true), sessionTabRecord("https://b.example/", false) });

    m_log.clear();
    scene.delegate()->continueUserActivity(scene, activity);
    auto panes = panesOf(scene);
    ASSERT_EQ(panes.size(), 1u);
    auto* pane = panes[0];
    EXPECT_NE(pane->browserId(), oldPane);
    EXPECT_EQ(pane->user(), &admin);
    EXPECT_EQ(pane->twinIndex(), 1);
    EXPECT_EQ(pane->sessionId(), scene.session().persistentIdentifier());
    // Old and new panes write to the same log, so being first in it means that the teardown came
    // before anything the new pane logged.
    EXPECT_EQ(m_log.front(), oldPane + ": teardown");
    // The active record opens as a plain tab, the inactive one in the background and deferred. The
    // order of the records is kept.
    EXPECT_EQ(pane->actions, (std::vector<std::string> { "tab https://a.example/", "tab https://b.example/ background deferred", "count" }));
    EXPECT_EQ(replaced->user(), nullptr) << "the replaced pane leaves its user";

    // Without a user the activity waits for the login, under the picker.
    admin.logout();
    settle();
    auto& waiting = openWindow();
    ASSERT_TRUE(showsPicker(waiting));
    waiting.delegate()->continueUserActivity(waiting, activity);
    EXPECT_TRUE(showsPicker(waiting));
    logIn(admin, waiting);
    ASSERT_EQ(panesOf(waiting).size(), 1u);
    // The same entries as for the window that had a user: waiting loses no record and opens none
    // twice.
    EXPECT_EQ(panesOf(waiting)[0]->actions,
        (std::vector<std::string> { "tab https://a.example/", "tab https://b.example/ background deferred", "count" }));
}

#if VU_HAS_GTK_APPLICATION
// Another program runs an intent over a private session bus, as `gapplication action` would.
TEST_F(ShellOutsideLinksTest, AnIntentRunByAnotherProgramOverDBusReachesTheKeyWindowsPane)
{
    // The test process's private bus, on which the app runs its desktop services.
    std::string address = g_test_dbus_get_bus_address(privateDesktopBus());
    // The identifier serves twice below: as the name to call on the bus and, rewritten, as the
    // object path.
    auto identifier = platform::GTKApplication::applicationIdentifier(platform::Bundle::bundleIdentifier(), m_root.path());
    auto instance = platform::GTKApplication::create(identifier);
    ASSERT_TRUE(instance) << instance.error().message;
    auto& application = platform::Application::shared();
    m_delegate.didFinishLaunching(application);
    (*instance)->routeToScenes(application);
    auto& scene = openWindow();
    auto* pane = panesOf(scene)[0];
    pane->actions.clear();

    GError* error = nullptr;
    // A connection of its own, not the one GIO shares within a process, so the call really crosses
    // the bus. The flags make it authenticate as a client and register with the bus, without which
    // it could not address another name.
    auto* outside = g_dbus_connection_new_for_address_sync(address.c_str(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    ASSERT_TRUE(outside) << (error ? error->message : "");
    auto path = "/" + identifier;
    // GApplication derives its object path this way, because a path may hold neither dots nor
    // dashes: "org.example.my-app" becomes "/org/example/my_app".
    std::ranges::replace(path, '.', '/');
    std::ranges::replace(path, '-', '_');
    // The app that answers runs on this same thread, so a call that blocked for the reply would
    // wait for itself. The reply is not needed, as the pane's log shows the result.
    g_dbus_connection_call(outside, identifier.c_str(), path.c_str(), "org.gtk.Actions", "Activate",
        g_variant_new_parsed("('ShortcutAppIntent', [<'newtab'>], @a{sv} {})"), nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
        nullptr, nullptr, nullptr);

    // An expectation rather than an assertion, so the connection is still closed and released when
    // the wait fails.
    EXPECT_TRUE(runUntil([&] { return !pane->actions.empty(); }));
    EXPECT_EQ(pane->actions, std::vector<std::string> { paneEntry(ToolbarItemType::createTab) });
    g_dbus_connection_close_sync(outside, nullptr, nullptr);
    g_object_unref(outside);
}
#endif

} // namespace vu::test
