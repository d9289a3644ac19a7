#if VU_HAS_WEBKITGTK

// The platform main loop driven by GLib's, as the app runs it with the WebKitGTK engine.

#include "platform/runloop/RunLoop.h"
#include "platform/web/webkitgtk/GLibRunLoopBridge.h"

#include "support/RunUntil.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

using platform::GLibRunLoopBridge;
using platform::RunLoop;

namespace {

// Runs a function once from GLib's idle, which only GLib's own loop dispatches.
void addGLibIdle(std::function<void()> function)
{
    auto* call = new std::function<void()>(std::move(function));
    g_idle_add_full(
        G_PRIORITY_DEFAULT_IDLE,
        [](gpointer data) {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        call, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

class GLibRunLoopBridgeTest : public ::testing::Test {
protected:
    ~GLibRunLoopBridgeTest() override { m_loop.runUntilIdle(); }

    RunLoop& m_loop { RunLoop::main() };
    GLibRunLoopBridge m_bridge;
};

TEST_F(GLibRunLoopBridgeTest, RunRunsPostedWorkAndGLibSourcesUntilATimerStopsIt)
{
    bool posted = false;
    bool idleRan = false;
    bool timerRan = false;
    std::unique_ptr<platform::Timer> stopTimer;
    m_loop.post([&] { posted = true; });
    // The timer that stops the run is armed from GLib's idle, so the run must have run GLib.
    addGLibIdle([&] {
        idleRan = true;
        stopTimer = m_loop.scheduleTimer(RunLoop::Duration(0), [&] {
            timerRan = true;
            m_loop.stop();
        });
    });

    m_loop.run();

    EXPECT_TRUE(posted);
    EXPECT_TRUE(idleRan);
    EXPECT_TRUE(timerRan);
}

TEST_F(GLibRunLoopBridgeTest, RunReturnsAfterAStopFromAnotherThreadHavingRunTheWorkPostedBefore)
{
    std::atomic<int> ranCount = 0;
    std::thread other;
    addGLibIdle([&] {
        other = std::thread([&] {
            m_loop.post([&] { ++ranCount; });
            m_loop.post([&] { ++ranCount; });
            m_loop.stop();
        });
    });

    m_loop.run();
    ASSERT_TRUE(other.joinable());
    other.join();

    EXPECT_EQ(ranCount.load(), 2);
}

TEST_F(GLibRunLoopBridgeTest, AStopBeforeRunEndsTheNextRunOnly)
{
    m_loop.stop();
    m_loop.run();

    // Had the first stop been left over, this run would end before GLib's idle runs.
    bool idleRan = false;
    m_loop.post([&] {
        addGLibIdle([&] {
            idleRan = true;
            m_loop.stop();
        });
    });
    m_loop.run();

    EXPECT_TRUE(idleRan);
}

TEST_F(GLibRunLoopBridgeTest, WaitingThroughRunUntilIdleDispatchesWhatGLibHasReady)
{
    bool idleRan = false;
    addGLibIdle([&] { idleRan = true; });

    EXPECT_TRUE(vu::test::runUntil([&] { return idleRan; }, 5));
}

} // namespace

#endif
