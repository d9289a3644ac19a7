// The desktop's colour scheme as a settings portal on a private session bus tells it.

#include "platform/foundation/NotificationCenter.h"
#include "platform/runloop/RunLoop.h"
#include "platform/runloop/WorkerPool.h"
#include "platform/services/DesktopAppearance.h"
#include "support/FakeSettingsPortal.h"
#include "support/RunUntil.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace {

using platform::DesktopAppearance;
using vu::test::FakeSettingsPortal;

class DesktopAppearanceStatus : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Bringing the test bus up also points the session bus address in the environment at it,
        // so it must happen before a test connects.
        s_bus = g_test_dbus_new(G_TEST_DBUS_NONE);
        g_test_dbus_up(s_bus);
    }
    static void TearDownTestSuite()
    {
        // Workers may still be using the bus, so they finish before it is taken down.
        platform::WorkerPool::shared().waitUntilIdle();
        g_test_dbus_down(s_bus);
        g_object_unref(s_bus);
    }

    // Records each notice's "dark" value in order of arrival; a notice without that entry counts
    // as false.
    void SetUp() override
    {
        m_observer = platform::NotificationCenter::defaultCenter().addObserver(
            std::string(DesktopAppearance::kDesktopAppearanceDidChangeNotification),
            [this](const platform::Notification& notice) {
                auto* dark = platform::find(notice.userInfo, "dark");
                m_notices.push_back(dark && dark->boolValue());
            });
    }
    void TearDown() override { platform::WorkerPool::shared().waitUntilIdle(); }

    // Returns true once at least count notices have come, and false if the time runs out. Tests
    // compare the whole list afterwards, which also catches surplus notices.
    bool waitForNotices(std::size_t count)
    {
        return vu::test::runUntil([&] { return m_notices.size() >= count; }, 10);
    }

    static inline GTestDBus* s_bus { nullptr };
    std::vector<bool> m_notices;
    // Declared after m_notices, so the observer goes before the list it writes to.
    std::unique_ptr<platform::ObserverToken> m_observer;
};

// First: the portal's name has never been owned on this bus.
TEST_F(DesktopAppearanceStatus, WithoutAPortalThePreferenceIsUnknownUntilThePortalTellsAChange)
{
    DesktopAppearance appearance;
    appearance.startWatching();
    // Lets the read at start finish first, so the unknown preference is its outcome and not merely
    // an answer still on its way.
    platform::WorkerPool::shared().waitUntilIdle();
    EXPECT_EQ(appearance.prefersDark(), std::nullopt);
    EXPECT_TRUE(m_notices.empty());

    FakeSettingsPortal portal;
    // Each of these two announcements matches the colour scheme setting by half: the first has its
    // namespace with another key, the second its key in another namespace. Both carry 1, the value
    // that means dark.
    portal.announce("org.freedesktop.appearance", "accent-color", 1);
    portal.announce("org.gnome.desktop.interface", "color-scheme", 1);
    portal.changeColorScheme(1);
    ASSERT_TRUE(waitForNotices(1));
    EXPECT_EQ(appearance.prefersDark(), true);
    // A value of 0, no preference, is told as not dark; it does not make the preference unknown
    // again.
    portal.changeColorScheme(0);
    ASSERT_TRUE(waitForNotices(2));
    EXPECT_EQ(m_notices, (std::vector<bool> { true, false })) << "other settings are not the colour scheme";
    EXPECT_EQ(appearance.prefersDark(), false);
}

// The preference is read off the main thread, after the windows may have taken another style:
// what the portal answers at start is told to the main loop as a change.
TEST_F(DesktopAppearanceStatus, ThePortalsPreferenceAtStartIsToldAsAChange)
{
    // Only colour scheme 1 counts as dark; 2 and 0 both give false. The last case leaves ReadOne
    // unanswered, so the value has to come through Read.
    struct Case {
        const char* name;
        guint32 colorScheme;
        bool answersReadOne;
        bool dark;
    } cases[] = {
        { "prefers dark", 1, true, true },
        { "prefers light", 2, true, false },
        { "no preference", 0, true, false },
        { "a portal that answers only Read", 1, false, true },
    };
    for (auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        FakeSettingsPortal portal(testCase.colorScheme, testCase.answersReadOne);
        // The fixture's list spans all the cases, so it is emptied before each watcher starts;
        // otherwise an earlier notice would satisfy the wait.
        m_notices.clear();
        DesktopAppearance appearance;
        appearance.startWatching();
        ASSERT_TRUE(waitForNotices(1));
        EXPECT_EQ(m_notices, std::vector<bool> { testCase.dark });
        EXPECT_EQ(appearance.prefersDark(), testCase.dark);
        // The watcher and the portal end with this turn of the loop, so the workers are let finish
        // first.
        platform::WorkerPool::shared().waitUntilIdle();
    }
}

// A watcher that is gone leaves the bus: nothing of it is left to hear the desktop's changes.
TEST_F(DesktopAppearanceStatus, AWatcherThatIsGoneLeavesTheBus)
{
    FakeSettingsPortal portal(2);
    // Counts the connections on the bus by their unique names, which begin with a colon: ":1.7"
    // counts, "org.freedesktop.DBus" does not. The asking connection is counted as well, so only
    // differences between calls matter.
    auto connections = [] {
        auto* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        auto* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
            "org.freedesktop.DBus", "ListNames", nullptr, G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
            nullptr);
        std::size_t unique = 0;
        GVariantIter* names = nullptr;
        const gchar* name = nullptr;
        g_variant_get(reply, "(as)", &names);
        // The "&s" format borrows each string from the reply, so name is not freed and the reply
        // must outlive the loop.
        while (g_variant_iter_next(names, "&s", &name))
            unique += name[0] == ':';
        g_variant_iter_free(names);
        g_variant_unref(reply);
        g_object_unref(bus);
        return unique;
    };
    auto before = connections();
    {
        DesktopAppearance gone;
        gone.startWatching();
        ASSERT_TRUE(waitForNotices(1));
        // The notice has shown that the watcher is connected, and it accounts for exactly one
        // connection of its own.
        EXPECT_EQ(connections(), before + 1);
    }
    // The bus drops a closed connection's name in its own time, so the count is polled instead of
    // checked once.
    EXPECT_TRUE(vu::test::runUntil([&] { return connections() == before; }, 10));
}

} // namespace
