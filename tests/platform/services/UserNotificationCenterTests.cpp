#include "platform/runloop/WorkerPool.h"
#include "platform/services/UserNotificationCenter.h"
#include "support/RunUntil.h"
#include "support/SessionBusService.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using platform::DesktopNotificationCenter;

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

    explicit FakeNotificationService(bool ownName)
        : m_service(ownName ? "org.freedesktop.Notifications" : "", "/org/freedesktop/Notifications", kIntrospection,
              [this](std::string_view method, GVariant* parameters) { return answer(method, parameters); })
    {
    }

    std::vector<Shown> shown()
    {
        return m_service.locked([this] { return m_shown; });
    }
    std::vector<std::uint32_t> closed()
    {
        return m_service.locked([this] { return m_closed; });
    }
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
    GVariant* answer(std::string_view method, GVariant* parameters)
    {
        if (method == "Notify") {
            const gchar *application, *icon, *title, *body;
            std::uint32_t replaces;
            gint32 timeout;
            GVariant* actions = nullptr;
            g_variant_get(parameters, "(&su&s&s&s@as@a{sv}i)", &application, &replaces, &icon, &title, &body, &actions, nullptr, &timeout);
            if (actions) {
                gsize count = 0;
                auto* names = g_variant_get_strv(actions, &count);
                for (gsize index = 0; index < count; ++index)
                    m_actions.emplace_back(names[index]);
                g_free(names);
                g_variant_unref(actions);
            }
            auto number = static_cast<std::uint32_t>(m_shown.size() + 40);
            m_shown.push_back({ application, title, body, number });
            return g_variant_new("(u)", number);
        }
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
        g_test_dbus_up(s_bus);
    }
    static void TearDownTestSuite()
    {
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
        return *std::ranges::find_if(shown, [&](const auto& notification) { return notification.title == title; });
    };
    auto download = titled("Download");
    EXPECT_EQ(download.application, "Viduv Vidazi");
    EXPECT_EQ(download.body, "file.zip is done");

    center.removeDeliveredNotifications({ "app.notification.2.5", "never.shown" });
    ASSERT_TRUE(vu::test::runUntil([&] { return !service.closed().empty(); }));
    platform::WorkerPool::shared().waitUntilIdle();
    EXPECT_EQ(service.closed(), std::vector<std::uint32_t> { titled("Export").number });
}

TEST_F(PrivateSessionBus, ARemovalThatOvertakesItsNotificationStillClosesIt)
{
    FakeNotificationService service(true);
    DesktopNotificationCenter center("Viduv Vidazi");
    center.add({ "quick", "T", "B" });
    center.removeDeliveredNotifications({ "quick" });
    ASSERT_TRUE(vu::test::runUntil([&] { return service.closed().size() == 1; }));
    EXPECT_EQ(service.closed().front(), service.shown().front().number);
}

TEST_F(PrivateSessionBus, AClickOnANotificationReachesTheDelegateOnTheMainLoop)
{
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
    platform::WorkerPool::shared().waitUntilIdle();
    EXPECT_EQ(service.actions(), (std::vector<std::string> { "default", "", "default", "" }));

    // The two travel on workers of their own and may arrive in either order.
    auto shown = service.shown();
    auto numberTitled = [&](std::string_view title) {
        return std::ranges::find_if(shown, [&](const auto& notification) { return notification.title == title; })->number;
    };
    service.click(numberTitled("Saved"), "other");
    service.click(numberTitled(""));
    ASSERT_TRUE(vu::test::runUntil([&] { return !recorder.clicked.empty(); }));
    EXPECT_EQ(recorder.clicked, std::vector<std::string> { "app.urlinpasteboard.1" });
}

TEST_F(PrivateSessionBus, WithoutAServiceANotificationIsOneLogLine)
{
    FakeNotificationService service(false);
    DesktopNotificationCenter center("Viduv Vidazi");
    testing::internal::CaptureStderr();
    center.add({ "id", "Saved", "bookmarks.html" });
    center.removeDeliveredNotifications({ "id" });
    platform::WorkerPool::shared().waitUntilIdle();
    auto log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log, "Viduv Vidazi: Saved: bookmarks.html\n");
    EXPECT_TRUE(service.shown().empty());
}

} // namespace
