// A watch of one signal on the session bus, heard on GDBus's own thread.

#include "platform/services/SessionBusSignalWatch.h"
#include "support/PrivateSessionBus.h"
#include "support/RunUntil.h"
#include "support/TimeScale.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

namespace platform {
namespace {

class SessionBusSignalWatchTest : public testing::Test {
protected:
    static void SetUpTestSuite() { s_bus = vu::test::startPrivateSessionBus(); }
    static void TearDownTestSuite()
    {
        g_test_dbus_down(s_bus);
        g_object_unref(s_bus);
    }

    void SetUp() override
    {
        auto* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        m_sender = g_dbus_connection_new_for_address_sync(address,
            static_cast<GDBusConnectionFlags>(
                G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        g_free(address);
        ASSERT_TRUE(m_sender);
    }
    void TearDown() override
    {
        g_dbus_connection_close_sync(m_sender, nullptr, nullptr);
        g_object_unref(m_sender);
    }

    // Not flushed: GDBus's one thread, which a flush waits for, runs the watch's handler too.
    void emit(const char* word)
    {
        g_dbus_connection_emit_signal(m_sender, nullptr, "/org/example/Watched", "org.example.Watched", "Said",
            g_variant_new("(s)", word), nullptr);
    }

    static constexpr SessionBusSignalWatch::Signal kSaid { nullptr, "org.example.Watched", "Said", "/org/example/Watched" };
    static inline GTestDBus* s_bus { nullptr };
    GDBusConnection* m_sender { nullptr };
};

// GDBus does not wait for a filter running on its thread when the filter is removed: a watch that
// goes while its handler runs leaves the handler, and all it holds, whole until it returns, and
// what it holds is let go once GDBus is done with it.
TEST_F(SessionBusSignalWatchTest, AWatchEndedWhileItsHandlerRunsLeavesTheHandlerWhole)
{
    struct Meeting {
        std::mutex mutex;
        std::condition_variable changed;
        bool isInHandler { false };
        bool isWatchGone { false };
        std::string read;
    };
    auto meeting = std::make_shared<Meeting>();
    auto held = std::make_shared<std::string>("held");
    auto watch = std::make_unique<SessionBusSignalWatch>();
    ASSERT_TRUE(watch->start(kSaid, [meeting, held](GVariant*) {
        std::unique_lock lock(meeting->mutex);
        if (meeting->isInHandler)
            return;
        meeting->isInHandler = true;
        meeting->changed.notify_all();
        meeting->changed.wait(lock, [&] { return meeting->isWatchGone; });
        meeting->read = *held;
    }));
    std::weak_ptr<std::string> heldByTheHandler = held;
    held.reset();
    // The bus has the watch's match once it answers a later call of the watch's connection.
    auto* answer = g_dbus_connection_call_sync(watch->connection(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
        "org.freedesktop.DBus", "GetId", nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    ASSERT_TRUE(answer);
    g_variant_unref(answer);
    emit("hello");
    bool isInHandler = false;
    {
        std::unique_lock lock(meeting->mutex);
        isInHandler = meeting->changed.wait_for(lock, std::chrono::duration<double>(30 * vu::test::timeScale()),
            [&] { return meeting->isInHandler; });
    }
    if (isInHandler)
        watch.reset();
    {
        std::lock_guard lock(meeting->mutex);
        meeting->isWatchGone = true;
    }
    meeting->changed.notify_all();
    ASSERT_TRUE(isInHandler);
    // The handler's data goes in an idle of the context the watch started on: this thread's default.
    ASSERT_TRUE(vu::test::runUntil([&] {
        g_main_context_iteration(nullptr, false);
        return heldByTheHandler.expired();
    }));
    std::lock_guard lock(meeting->mutex);
    EXPECT_EQ(meeting->read, "held");
}

} // namespace
} // namespace platform
