#include "platform/runloop/ProcessThreads.h"
#include "platform/runloop/RunLoop.h"
#include "platform/runloop/WorkerPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

using platform::RunLoop;
using platform::WorkerPool;

TEST(WorkerPool, RunsWorkOffTheMainThreadOnAFewThreadsAndReportsBackThroughTheMainLoop)
{
    auto& loop = RunLoop::main();
    loop.runUntilIdle();
    constexpr int kTaskCount = 64;
    std::mutex mutex;
    std::set<std::thread::id> workerThreads;
    int reportedOnMainLoop = 0;

    for (int index = 0; index < kTaskCount; ++index) {
        WorkerPool::shared().dispatch([&] {
            {
                std::lock_guard lock(mutex);
                workerThreads.insert(std::this_thread::get_id());
            }
            loop.post([&] {
                if (loop.isCurrent())
                    ++reportedOnMainLoop;
            });
        });
    }
    WorkerPool::shared().waitUntilIdle();
    loop.runUntilIdle();

    EXPECT_EQ(reportedOnMainLoop, kTaskCount);
    EXPECT_FALSE(workerThreads.contains(std::this_thread::get_id()));
    EXPECT_GE(workerThreads.size(), 1u);
    EXPECT_LE(workerThreads.size(), 4u);
}

TEST(WorkerPool, WaitUntilIdleWaitsForWorkThatIsStillRunning)
{
    std::atomic<int> finished = 0;
    // The first task holds a worker until the last one has run, so the queue empties well
    // before all work is finished.
    std::atomic<bool> lastRan = false;
    WorkerPool::shared().dispatch([&] {
        while (!lastRan)
            std::this_thread::yield();
        ++finished;
    });
    for (int index = 0; index < 10; ++index)
        WorkerPool::shared().dispatch([&] { ++finished; });
    WorkerPool::shared().dispatch([&] { lastRan = true; });

    WorkerPool::shared().waitUntilIdle();

    EXPECT_EQ(finished.load(), 11);
}

TEST(WorkerPool, LetsGoOfAValueOnAWorker)
{
    // Records where the value it holds is freed; a moved-from one holds nothing.
    struct Held {
        std::shared_ptr<std::thread::id> freedOn;
        Held(std::shared_ptr<std::thread::id> freedOn)
            : freedOn(std::move(freedOn))
        {
        }
        Held(Held&&) = default;
        ~Held()
        {
            if (freedOn)
                *freedOn = std::this_thread::get_id();
        }
    };
    auto freedOn = std::make_shared<std::thread::id>();
    WorkerPool::letGo(Held(freedOn));
    WorkerPool::shared().waitUntilIdle();
    EXPECT_NE(*freedOn, std::thread::id());
    EXPECT_NE(*freedOn, std::this_thread::get_id());
}

// At the process's end the pool lets go of the work queued, but for what must run (a write), joins
// its threads once the work under way has ended, and stays: work handed to it afterwards (by an
// object in static storage that goes after main) is let go where it is handed over, and never runs
// (here in a process of its own: the end is the whole process's).
TEST(WorkerPool, LetsItsQueueGoAtTheProcessEndButForWhatMustRun)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::atomic<int> finished = 0;
            std::atomic<bool> ranAtEnd = false;
            std::atomic<bool> ranLetGo = false;
            // Sets the workers free once it goes: with the work let go as the end begins.
            struct ReleaseWhenGone {
                std::promise<void> release;
                ~ReleaseWhenGone() { release.set_value(); }
            };
            auto releaser = std::make_shared<ReleaseWhenGone>();
            auto released = releaser->release.get_future().share();
            // Every worker held: what comes after waits in the queue.
            for (int index = 0; index < 16; ++index) {
                WorkerPool::shared().dispatch([&, released] {
                    released.wait();
                    ++finished;
                }, WorkerPool::AtProcessEnd::run);
            }
            WorkerPool::shared().dispatch([&, releaser = std::move(releaser)] { ranLetGo = true; });
            WorkerPool::shared().dispatch([&] { ranAtEnd = true; }, WorkerPool::AtProcessEnd::run);
            platform::endProcessThreads();
            bool isAsExpected = finished == 16 && ranAtEnd && !ranLetGo;

            auto held = std::make_shared<int>(0);
            std::weak_ptr<int> heldByTheWork = held;
            std::atomic<bool> ranLate = false;
            WorkerPool::shared().dispatch([held = std::move(held), &ranLate] { ranLate = true; });
            bool isLetGo = heldByTheWork.expired();
            WorkerPool::shared().waitUntilIdle();
            platform::endProcessThreads();
            _exit(isAsExpected && isLetGo && !ranLate ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

// A program whose main does not end the process's threads (a test's) has them ended as it exits,
// before the statics made before them go: the work queued that must run is done, and the workers
// are joined.
TEST(WorkerPool, EndsAsAProgramExitsThatDidNotEndIt)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            static std::atomic<pid_t> worker = 0;
            static std::atomic<bool> ran = false;
            struct Check {
                ~Check()
                {
                    bool isJoined = !std::filesystem::exists("/proc/self/task/" + std::to_string(worker.load()));
                    std::fputs(ran && isJoined ? "done and joined\n" : "left running\n", stderr);
                }
            };
            // Made before the pool, so gone after its end.
            static Check check;
            std::promise<void> queued;
            WorkerPool::shared().dispatch([started = queued.get_future().share()] {
                worker = ::gettid();
                started.wait();
            });
            WorkerPool::shared().dispatch([] { ran = true; }, WorkerPool::AtProcessEnd::run);
            queued.set_value();
            std::exit(0);
        },
        testing::ExitedWithCode(0), "^done and joined\n$");
}

} // namespace
