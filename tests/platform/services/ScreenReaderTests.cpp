// The screen reader's status as the accessibility bus of a private session bus tells it.

#include "platform/foundation/NotificationCenter.h"
#include "platform/runloop/WorkerPool.h"
#include "platform/services/ScreenReader.h"
#include "support/RunUntil.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <vector>

namespace {

using platform::ScreenReader;

// A private session bus for the suite, and on it a connection that owns the accessibility bus's
// name and announces the screen reader's flag as the desktop's does.
class ScreenReaderStatus : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_bus = g_test_dbus_new(G_TEST_DBUS_NONE);
        g_test_dbus_up(s_bus);
    }
    static void TearDownTestSuite()
    {
        platform::WorkerPool::shared().waitUntilIdle();
        g_test_dbus_down(s_bus);
        g_object_unref(s_bus);
    }

    void TearDown() override
    {
        if (!m_accessibilityBus)
            return;
        if (m_statusObject)
            g_dbus_connection_unregister_object(m_accessibilityBus, m_statusObject);
        // Closed, so that the next test's connection owns the accessibility bus's name alone.
        g_dbus_connection_close_sync(m_accessibilityBus, nullptr, nullptr);
        g_object_unref(m_accessibilityBus);
    }

    void takeAccessibilityBusName()
    {
        auto* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        m_accessibilityBus = g_dbus_connection_new_for_address_sync(address,
            static_cast<GDBusConnectionFlags>(
                G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        g_free(address);
        ASSERT_TRUE(m_accessibilityBus);
        auto* reply = g_dbus_connection_call_sync(m_accessibilityBus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
            "org.freedesktop.DBus", "RequestName", g_variant_new("(su)", "org.a11y.Bus", 0u), nullptr,
            G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
        ASSERT_TRUE(reply);
        g_variant_unref(reply);
    }
    void announce(const char* interface, bool running)
    {
        GVariantBuilder changed;
        g_variant_builder_init(&changed, G_VARIANT_TYPE("a{sv}"));
        g_variant_builder_add(&changed, "{sv}", "ScreenReaderEnabled", g_variant_new_boolean(running));
        g_dbus_connection_emit_signal(m_accessibilityBus, nullptr, "/org/a11y/bus", "org.freedesktop.DBus.Properties",
            "PropertiesChanged", g_variant_new("(sa{sv}as)", interface, &changed, nullptr), nullptr);
        g_dbus_connection_flush_sync(m_accessibilityBus, nullptr, nullptr);
    }

    // Serves the status interface with the reader's flag, as the desktop's accessibility bus does.
    void serveStatus(bool running)
    {
        static constexpr const char* kInterface = R"(<node><interface name="org.a11y.Status">
            <property name="ScreenReaderEnabled" type="b" access="read"/></interface></node>)";
        auto* node = g_dbus_node_info_new_for_xml(kInterface, nullptr);
        ASSERT_TRUE(node);
        static const GDBusInterfaceVTable vtable {
            .method_call = nullptr,
            .get_property = [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GError**,
                                gpointer running) { return g_variant_new_boolean(*static_cast<bool*>(running)); },
            .set_property = nullptr,
            .padding = {},
        };
        m_running = running;
        m_statusObject = g_dbus_connection_register_object(
            m_accessibilityBus, "/org/a11y/bus", node->interfaces[0], &vtable, &m_running, nullptr, nullptr);
        g_dbus_node_info_unref(node);
        ASSERT_NE(m_statusObject, 0u);
    }

    static inline GTestDBus* s_bus { nullptr };
    GDBusConnection* m_accessibilityBus { nullptr };
    guint m_statusObject { 0 };
    bool m_running { false };
};

// The status is read off the main thread, after the app's first views may have asked for it: a
// reader that already runs is told to the main loop as a change, so that they learn it.
TEST_F(ScreenReaderStatus, AReaderRunningBeforeTheWatchStartsIsToldAsAChange)
{
    takeAccessibilityBusName();
    serveStatus(true);
    std::vector<bool> notices;
    auto observer = platform::NotificationCenter::defaultCenter().addObserver(
        std::string(ScreenReader::kScreenReaderStatusDidChangeNotification), [&](const platform::Notification& notice) {
            auto* running = platform::find(notice.userInfo, "running");
            notices.push_back(running && running->boolValue());
        });
    ScreenReader reader;
    reader.startWatching();
    // The bus's questions to the status object are answered on this thread's GLib context.
    ASSERT_TRUE(vu::test::runUntil([&] {
        g_main_context_iteration(nullptr, FALSE);
        return !notices.empty();
    }, 10));
    EXPECT_EQ(notices, std::vector<bool> { true });
    EXPECT_TRUE(reader.isRunning());
    platform::WorkerPool::shared().waitUntilIdle();
}

TEST_F(ScreenReaderStatus, ANoticeTellsTheMainLoopWhenTheDesktopsReaderStartsAndStops)
{
    std::vector<bool> notices;
    auto observer = platform::NotificationCenter::defaultCenter().addObserver(
        std::string(ScreenReader::kScreenReaderStatusDidChangeNotification), [&](const platform::Notification& notice) {
            auto* running = platform::find(notice.userInfo, "running");
            notices.push_back(running && running->boolValue());
        });
    auto& reader = ScreenReader::shared();
    // No accessibility bus yet: no reader.
    reader.startWatching();
    platform::WorkerPool::shared().waitUntilIdle();
    EXPECT_FALSE(reader.isRunning());

    takeAccessibilityBusName();
    announce("org.a11y.Other", true);
    announce("org.a11y.Status", true);
    ASSERT_TRUE(vu::test::runUntil([&] { return !notices.empty(); }, 10));
    EXPECT_TRUE(reader.isRunning());
    announce("org.a11y.Status", false);
    ASSERT_TRUE(vu::test::runUntil([&] { return notices.size() == 2; }, 10));
    EXPECT_EQ(notices, (std::vector<bool> { true, false })) << "another interface's flag is not the reader's";
    EXPECT_FALSE(reader.isRunning());
}

} // namespace
