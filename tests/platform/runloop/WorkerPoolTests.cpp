#include "platform/runloop/RunLoop.h"
#include "platform/runloop/WorkerPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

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

} // namespace
