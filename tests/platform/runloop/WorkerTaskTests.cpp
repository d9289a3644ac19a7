#include "platform/runloop/ProcessThreads.h"
#include "platform/runloop/RunLoop.h"
#include "platform/runloop/WorkerPool.h"
#include "platform/runloop/WorkerTask.h"
#include "support/BusyWorkers.h"
#include "support/Settle.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using platform::WorkerPool;
using platform::WorkerTask;
using vu::test::BusyWorkers;
using vu::test::settle;

struct Recorded {
    std::vector<std::string> events;
    std::thread::id workThread;
};

// A task a worker has started, whose work then waits until it is let go.
class StartedTask {
public:
    explicit StartedTask(std::vector<std::string>& events)
    {
        task = WorkerTask::dispatch(
            [this, &events] {
                m_started.set_value();
                m_released.wait();
                events.push_back("work");
            },
            [&events] { events.push_back("finish"); }, WorkerPool::AtProcessEnd::letGo);
        m_started.get_future().wait();
    }
    // Lets the work end from another thread, while the main thread goes on to wait for it.
    void releaseFromAnotherThread()
    {
        m_releaser = std::thread([this] { m_release.set_value(); });
    }
    ~StartedTask()
    {
        if (m_releaser.joinable())
            m_releaser.join();
    }

    std::shared_ptr<WorkerTask> task;

private:
    std::promise<void> m_started;
    std::promise<void> m_release;
    std::shared_future<void> m_released { m_release.get_future().share() };
    std::thread m_releaser;
};

std::shared_ptr<WorkerTask> recordingTask(Recorded& recorded)
{
    return WorkerTask::dispatch(
        [&recorded] {
            recorded.workThread = std::this_thread::get_id();
            recorded.events.push_back("work");
        },
        [&recorded] { recorded.events.push_back("finish"); }, WorkerPool::AtProcessEnd::letGo);
}

TEST(WorkerTask, AWorkerRunsItAndTheMainLoopFinishesItOnce)
{
    Recorded recorded;
    auto task = recordingTask(recorded);
    settle();
    EXPECT_EQ(recorded.events, (std::vector<std::string> { "work", "finish" }));
    EXPECT_NE(recorded.workThread, std::this_thread::get_id());
    EXPECT_TRUE(task->isFinished());
    task->complete();
    EXPECT_EQ(recorded.events.size(), 2u) << "finished once";
}

// The pool's threads are all held (as by a long call into a service): the main loop that needs the
// result runs the work itself instead of waiting behind them.
TEST(WorkerTask, CompleteRunsWorkStillQueuedBehindBusyWorkersOnTheMainLoop)
{
    Recorded recorded;
    BusyWorkers workers;
    auto task = recordingTask(recorded);
    task->complete();
    recorded.events.push_back("completed");
    workers.release();
    settle();
    EXPECT_EQ(recorded.events, (std::vector<std::string> { "work", "finish", "completed" }))
        << "no worker ran it again, and the pass it would post finishes nothing";
    EXPECT_EQ(recorded.workThread, std::this_thread::get_id());
}

TEST(WorkerTask, CompleteWaitsForWorkAWorkerHasStarted)
{
    std::vector<std::string> events;
    StartedTask started(events);
    started.releaseFromAnotherThread();
    started.task->complete();
    events.push_back("completed");
    settle();
    EXPECT_EQ(events, (std::vector<std::string> { "work", "finish", "completed" }));
}

TEST(WorkerTask, ACancelledTaskNeverFinishesAndQueuedWorkNeverRuns)
{
    Recorded queued;
    BusyWorkers workers;
    auto task = recordingTask(queued);
    task->cancel();
    task->complete();
    EXPECT_FALSE(task->cancelAndWait()) << "it never ran";
    workers.release();
    settle();
    EXPECT_TRUE(queued.events.empty());

    // Started already: it runs to its end, and its result is dropped.
    std::vector<std::string> events;
    StartedTask running(events);
    running.releaseFromAnotherThread();
    EXPECT_TRUE(running.task->cancelAndWait());
    EXPECT_EQ(events, (std::vector<std::string> { "work" })) << "waited for, not finished";
    settle();
    EXPECT_EQ(events, (std::vector<std::string> { "work" }));
}

// A write nobody completed before the process ends is made then; a read still queued is let go.
TEST(WorkerTask, AWriteStillQueuedAtTheProcessEndRunsAndAReadIsLetGo)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::atomic<bool> wrote = false;
            std::atomic<bool> read = false;
            // Sets the workers free once it goes: with the read, as the end lets it go.
            struct ReleaseWhenGone {
                std::promise<void> release;
                ~ReleaseWhenGone() { release.set_value(); }
            };
            auto releaser = std::make_shared<ReleaseWhenGone>();
            auto released = releaser->release.get_future().share();
            for (int index = 0; index < 16; ++index)
                WorkerPool::shared().dispatch([released] { released.wait(); }, WorkerPool::AtProcessEnd::run);
            auto readTask = WorkerTask::dispatch([&read, releaser = std::move(releaser)] { read = true; }, [] { },
                WorkerPool::AtProcessEnd::letGo);
            auto writeTask = WorkerTask::dispatch([&wrote] { wrote = true; }, [] { }, WorkerPool::AtProcessEnd::run);
            readTask.reset();
            platform::endProcessThreads();
            _exit(wrote && !read ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace
