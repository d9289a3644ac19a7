// A thread with a GLib context of its own: what is handed to it, cancels among them, runs there.

#include "platform/runloop/ProcessQuit.h"
#include "platform/runloop/backend/GLibContextThread.h"
#include "platform/runloop/backend/ProcessQuitCancellable.h"
#include "support/CancelWitness.h"

#include <gtest/gtest.h>

#include <mutex>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace platform {
namespace {

TEST(GLibContextThread, RunsWhatItIsHandedAndItsCancelsOnItsOwnContextInOrder)
{
    std::mutex mutex;
    std::vector<std::string> ran;
    auto note = [&](std::string what) {
        std::lock_guard lock(mutex);
        ran.push_back(what + (g_main_context_get_thread_default() ? "" : " off the context"));
    };
    std::optional<GLibContextThread> thread;
    thread.emplace([&] { note("loop ended"); });
    auto cancellable = GObjectPtr<GCancellable>::adopt(g_cancellable_new());
    vu::test::CancelWitness witness(cancellable.get(), thread->context());
    thread->invoke([&] {
        note("first");
        // Handed over from the thread itself: later, not inside this one.
        thread->invoke([&] { note("third"); });
        note("second");
    });
    thread->cancel(cancellable.get());
    EXPECT_TRUE(witness.ranOnTheContextsThread());
    thread->stop([&] { note("last"); });
    EXPECT_EQ(ran, (std::vector<std::string> { "first", "second", "third", "last", "loop ended" }));
    // Handed over once stopped: never runs.
    thread->invoke([&] { note("too late"); });
    thread.reset();
    EXPECT_EQ(ran.size(), 5u);
}

// The process quits on the main thread; a call tied to the quit is cancelled on its own thread (here
// in a process of its own: the quit is the whole process's), also when tied once the quit began.
TEST(GLibContextThread, TheProcessQuitCancelsATiedCallOnItsThread)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            GLibContextThread thread;
            auto before = GObjectPtr<GCancellable>::adopt(g_cancellable_new());
            auto after = GObjectPtr<GCancellable>::adopt(g_cancellable_new());
            vu::test::CancelWitness beforeWitness(before.get(), thread.context());
            vu::test::CancelWitness afterWitness(after.get(), thread.context());
            std::optional<ProcessQuitTie> beforeTie;
            beforeTie.emplace(before.get(), thread);
            beginProcessQuit();
            ProcessQuitTie afterTie(after.get(), thread);
            bool isOnItsThread = beforeWitness.ranOnTheContextsThread() && afterWitness.ranOnTheContextsThread();
            _exit(isOnItsThread ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace platform
