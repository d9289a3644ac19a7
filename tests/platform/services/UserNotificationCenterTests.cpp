/*
 * Checks the desktop notification center against a fake notification service and a listener for
 * launcher updates, all on a private session bus. The center sends from worker threads, so the
 * tests wait for a recorded result, or for the worker pool to be idle, before they compare. The
 * service numbers the notifications it receives, and those numbers tie later closes and clicks to
 * the identifiers the app used. Badge and progress travel another way, as signals that the
 * listener collects while it runs the main context.
 */
#include "platform/runloop/WorkerPool.h"
#include "platform/services/UserNotificationCenter.h"
#include "support/RunUntil.h"
#include "support/SessionBusService.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using platform::DesktopNotificationCenter;

// The argument types must agree with the format strings in answer(). CloseNotification has no
// result, which is why answer() returns null for it.
constexpr const char* kIntrospection = R"(
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
  </interface>
</node>)";

// A notification service of a desktop on a private session bus.
class FakeNotificationService {
public:
    struct Shown {
        std::string application;
        std::string title;
        std::string body;
        std::uint32_t number;
    };

    // The callback uses the record vectors, which already exist when the service is constructed
    // because it is the last member. A test passes false for ownName to see what the center does
    // without a desktop service.
    explicit FakeNotificationService(bool ownName)
        : m_service(ownName ? "org.freedesktop.Notifications" : "", "/org/freedesktop/Notifications", kIntrospection,
              [this](std::string_view method, GVariant* parameters) { return answer(method, parameters); })
    {
    }

    // Returns a copy made under the service's lock, so a test keeps a stable snapshot while more
    // calls come in.
    std::vector<Shown> shown()
    {
        return m_service.locked([this] { return m_shown; });
    }
    std::vector<std::uint32_t> closed()
    {
        return m_service.locked([this] { return m_closed; });
    }
    // One flat list over all notifications so far, in which each action adds two strings, its key
    // and its label.
    std::vector<std::string> actions()
    {
        return m_service.locked([this] { return m_actions; });
    }
    // What the desktop says when the person clicks the notification of that number.
    void click(std::uint32_t number, const char* action = "default")
    {
        m_service.emitSignal("org.freedesktop.Notifications", "ActionInvoked", g_variant_new("(us)", number, action));
    }

private:
    // The strings taken with "&s" belong to the parameters and are copied into the records before
    // this returns.
    GVariant* answer(std::string_view method, GVariant* parameters)
    {
        if (method == "Notify") {
            const gchar *application, *icon, *title, *body;
            std::uint32_t replaces;
            gint32 timeout;
            GVariant* actions = nullptr;
            // "@as" hands over a reference that has to be released, while the null skips the
            // hints.
            g_variant_get(parameters, "(&su&s&s&s@as@a{sv}i)", &application, &replaces, &icon, &title, &body, &actions, nullptr, &timeout);
            if (actions) {
                gsize count = 0;
                auto* names = g_variant_get_strv(actions, &count);
                for (gsize index = 0; index < count; ++index)
                    m_actions.emplace_back(names[index]);
                // The array is ours but the strings in it still belong to the variant, so the
                // array alone is freed, and the variant is released after the names were copied.
                g_free(names);
                g_variant_unref(actions);
            }
            // Numbers start at 40, so the first notification gets 40 and the second 41. A number
            // can thus not be mistaken for a position or a count.
            auto number = static_cast<std::uint32_t>(m_shown.size() + 40);
            m_shown.push_back({ application, title, body, number });
            return g_variant_new("(u)", number);
        }
        // The interface declares two methods, so anything that is not Notify is CloseNotification.
        std::uint32_t number = 0;
        g_variant_get(parameters, "(u)", &number);
        m_closed.push_back(number);
        return nullptr;
    }

    std::vector<Shown> m_shown;
    std::vector<std::uint32_t> m_closed;
    std::vector<std::string> m_actions;
    // Last, so that it stops answering before the records go.
    vu::test::SessionBusService m_service;
};

// A private session bus for the whole suite, so nothing reaches the desktop of the machine.
class PrivateSessionBus : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_bus = g_test_dbus_new(G_TEST_DBUS_NONE);
        // Starts the bus daemon and puts its address into this process's environment, where later
        // session connections find it.
        g_test_dbus_up(s_bus);
    }
    static void TearDownTestSuite()
    {
        // Workers may still be talking to the bus, so they finish before it goes down.
        platform::WorkerPool::shared().waitUntilIdle();
        g_test_dbus_down(s_bus);
        g_object_unref(s_bus);
    }
    static inline GTestDBus* s_bus { nullptr };
};

TEST_F(PrivateSessionBus, NotificationsReachTheDesktopServiceAndCloseByTheirNumber)
{
    FakeNotificationService service(true);
    DesktopNotificationCenter center("Viduv Vidazi");
    center.add({ "app.notification.1.5", "Download", "file.zip is done" });
    center.add({ "app.notification.2.5", "Export", "ok" });
    ASSERT_TRUE(vu::test::runUntil([&] { return service.shown().size() == 2; }));
    // Each notification travels on a worker of its own, so they may arrive in either order.
    auto shown = service.shown();
    auto titled = [&](std::string_view title) {
        // Dereferences the match without a check, so the title must be in the snapshot. The wait
        // above makes sure both notifications are.
        return *std::ranges::find_if(shown, [&](const auto& notification) { return notification.title == title; });
    };
    auto download = titled("Download");
    EXPECT_EQ(download.application, "Viduv Vidazi");
    EXPECT_EQ(download.body, "file.zip is done");

    center.removeDeliveredNotifications({ "app.notification.2.5", "never.shown" });
    ASSERT_TRUE(vu::test::runUntil([&] { return !service.closed().empty(); }));
    // Lets any further close arrive first, so that the comparison would also catch one sent for
    // the unknown identifier.
    platform::WorkerPool::shared().waitUntilIdle();
    EXPECT_EQ(service.closed(), std::vector<std::uint32_t> { titled("Export").number });
}

TEST_F(PrivateSessionBus, ARemovalThatOvertakesItsNotificationStillClosesIt)
{
    FakeNotificationService service(true);
    DesktopNotificationCenter center("Viduv Vidazi");
    center.add({ "quick", "T", "B" });
    // The number to close is known only once the service has answered Notify. The center must
    // therefore remember a removal that comes earlier and carry it out when the number arrives.
    center.removeDeliveredNotifications({ "quick" });
    ASSERT_TRUE(vu::test::runUntil([&] { return service.closed().size() == 1; }));
    EXPECT_EQ(service.closed().front(), service.shown().front().number);
}

TEST_F(PrivateSessionBus, AClickOnANotificationReachesTheDelegateOnTheMainLoop)
{
    // Declared before the center, so the delegate outlives the center that points to it.
    struct ClickRecorder : platform::UserNotificationCenterDelegate {
        std::vector<std::string> clicked;
        void didReceiveNotificationResponse(const std::string& identifier) override { clicked.push_back(identifier); }
    } recorder;
    FakeNotificationService service(true);
    DesktopNotificationCenter center("Viduv Vidazi");
    center.setDelegate(&recorder);
    center.add({ "app.urlinpasteboard.1", "", "A web address is on the clipboard" });
    center.add({ "app.notification.2", "Saved", "ok" });
    ASSERT_TRUE(vu::test::runUntil([&] { return service.shown().size() == 2; }));
    // The service records a notification before its answer is back at the center. Once the workers
    // are idle the center knows both numbers and can match a click to an identifier.
    platform::WorkerPool::shared().waitUntilIdle();
    EXPECT_EQ(service.actions(), (std::vector<std::string> { "default", "", "default", "" }));

    // The two travel on workers of their own and may arrive in either order.
    auto shown = service.shown();
    auto numberTitled = [&](std::string_view title) {
        return std::ranges::find_if(shown, [&](const auto& notification) { return notification.title == title; })->number;
    };
    // Neither this click nor the next may reach the delegate: this one names another action, and
    // the next uses 40 + 41 + 1 = 82, a number the service never gave out.
    service.click(numberTitled("Saved"), "other");
    // Another app's notification.
    service.click(numberTitled("Saved") + numberTitled("") + 1);
    // The bus keeps the order of one sender's signals, so when this click arrives the two before
    // it have arrived as well. A single recorded identifier then shows that they were ignored.
    service.click(numberTitled(""));
    ASSERT_TRUE(vu::test::runUntil([&] { return !recorder.clicked.empty(); }));
    EXPECT_EQ(recorder.clicked, std::vector<std::string> { "app.urlinpasteboard.1" });
}

// What a dock hears of the launcher entry: the properties of each "Update" signal, in order.
class LauncherEntryListener {
public:
    LauncherEntryListener()
    {
        // Opens a connection of its own instead of using the shared one, so the destructor can
        // close it.
        auto* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        m_connection = g_dbus_connection_new_for_address_sync(address,
            static_cast<GDBusConnectionFlags>(
                G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        g_free(address);
        // The null sender and path accept the signal from anybody on the bus. The callback runs in
        // the main context of this thread, which waitUntil() turns.
        m_subscription = g_dbus_connection_signal_subscribe(m_connection, nullptr, "com.canonical.Unity.LauncherEntry",
            "Update", nullptr, nullptr, G_DBUS_SIGNAL_FLAGS_NONE, &LauncherEntryListener::heard, this, nullptr);
        // The subscription reaches the bus before anything is sent.
        g_dbus_connection_flush_sync(m_connection, nullptr, nullptr);
        // The bus handles the messages of one connection in order, so a reply to this call proves
        // that it has processed the subscription. The flush alone only sends it.
        auto* reply = g_dbus_connection_call_sync(m_connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
            "org.freedesktop.DBus", "GetId", nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
        if (reply)
            g_variant_unref(reply);
    }
    ~LauncherEntryListener()
    {
        // Ends the subscription first, because the callback holds a pointer to this object.
        g_dbus_connection_signal_unsubscribe(m_connection, m_subscription);
        g_dbus_connection_close_sync(m_connection, nullptr, nullptr);
        g_object_unref(m_connection);
    }

    // A member without a value means that the signal did not carry the property, which is
    // different from a zero or a false.
    struct Update {
        std::string application;
        std::optional<std::int64_t> count;
        std::optional<bool> countVisible;
        std::optional<double> progress;
        std::optional<bool> progressVisible;
    };

    // Waits, hearing the bus on this thread, until the condition holds of what was heard.
    bool waitUntil(const std::function<bool(const std::vector<Update>&)>& condition)
    {
        return vu::test::runUntil([&] {
            // Handles what is pending without blocking. heard() runs inside this loop on the same
            // thread, so the updates need no lock.
            while (g_main_context_iteration(nullptr, false)) { }
            return condition(m_updates);
        });
    }

private:
    static void heard(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
        gpointer data)
    {
        Update update;
        const gchar* application = nullptr;
        GVariant* properties = nullptr;
        g_variant_get(parameters, "(&s@a{sv})", &application, &properties);
        update.application = application;
        gint64 count = 0;
        gboolean flag = false;
        gdouble progress = 0;
        // A lookup fails when the key is missing or has another type, and then the member stays
        // empty. The flags are read as gboolean, which is wider than bool.
        if (g_variant_lookup(properties, "count", "x", &count))
            update.count = count;
        if (g_variant_lookup(properties, "count-visible", "b", &flag))
            update.countVisible = flag;
        if (g_variant_lookup(properties, "progress", "d", &progress))
            update.progress = progress;
        if (g_variant_lookup(properties, "progress-visible", "b", &flag))
            update.progressVisible = flag;
        g_variant_unref(properties);
        static_cast<LauncherEntryListener*>(data)->m_updates.push_back(update);
    }

    GDBusConnection* m_connection { nullptr };
    guint m_subscription { 0 };
    std::vector<Update> m_updates;
};

TEST_F(PrivateSessionBus, TheLauncherEntryShowsTheCountAndTheProgress)
{
    // Created before the center, so no update can be sent before somebody listens.
    LauncherEntryListener dock;
    DesktopNotificationCenter center("Viduv Vidazi");
    center.setBadgeCount(3);
    center.setLauncherProgress(0.4);
    // Count and progress are looked for separately, since they need not come in the same signal.
    ASSERT_TRUE(dock.waitUntil([](auto& updates) {
        auto count = std::ranges::find_if(updates, [](auto& update) { return update.count == 3; });
        auto progress = std::ranges::find_if(updates, [](auto& update) { return update.progress == 0.4; });
        return count != updates.end() && count->countVisible == true && progress != updates.end()
            && progress->progressVisible == true && progress->application == "application://vureduvaraz.desktop";
    }));

    // Updates travel on workers that may overtake one another; the last one heard is the last one set.
    center.setLauncherProgress(0.9);
    // No progress and a count of zero must hide their displays, which the two visible flags
    // report.
    center.setLauncherProgress(std::nullopt);
    center.setBadgeCount(0);
    platform::WorkerPool::shared().waitUntilIdle();
    // Walks back to the newest update that carries the property and skips those without it. If
    // progress-visible false is followed by an update with the count alone, the answer for
    // progress-visible is still false.
    auto lastHeard = [](auto& updates, auto member) {
        auto found = std::ranges::find_if(updates.rbegin(), updates.rend(), [&](auto& update) { return (update.*member).has_value(); });
        return found == updates.rend() ? std::nullopt : (*found).*member;
    };
    ASSERT_TRUE(dock.waitUntil([&](auto& updates) {
        return lastHeard(updates, &LauncherEntryListener::Update::progressVisible) == false
            && lastHeard(updates, &LauncherEntryListener::Update::countVisible) == false;
    }));
}

TEST_F(PrivateSessionBus, WithoutAServiceANotificationIsOneLogLine)
{
    FakeNotificationService service(false);
    DesktopNotificationCenter center("Viduv Vidazi");
    testing::internal::CaptureStderr();
    center.add({ "id", "Saved", "bookmarks.html" });
    center.removeDeliveredNotifications({ "id" });
    // The line is written by a worker, so the pool must be idle before the capture ends.
    platform::WorkerPool::shared().waitUntilIdle();
    auto log = testing::internal::GetCapturedStderr();
    // The whole output is compared, so the removal must not add a line of its own.
    EXPECT_EQ(log, "Viduv Vidazi: Saved: bookmarks.html\n");
    EXPECT_TRUE(service.shown().empty());
}

} // namespace
