#include "platform/runloop/RunLoop.h"
#include "platform/runloop/WorkerPool.h"
#include "platform/runloop/WorkerTask.h"
#include "support/BusyWorkers.h"
#include "support/Settle.h"

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <thread>
#include <vector>

namespace {

using platform::WorkerTask;
using vu::test::BusyWorkers;
using vu::test::settle;

struct Recorded {
    std::vector<std::string> events;
    std::thread::id workThread;
};

std::shared_ptr<WorkerTask> recordingTask(Recorded& recorded)
{
    return WorkerTask::dispatch(
        [&recorded] {
            recorded.workThread = std::this_thread::get_id();
            recorded.events.push_back("work");
        },
        [&recorded] { recorded.events.push_back("finish"); });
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
    std::promise<void> started;
    std::promise<void> release;
    std::vector<std::string> events;
    auto task = WorkerTask::dispatch(
        [&] {
            started.set_value();
            release.get_future().wait();
            events.push_back("work");
        },
        [&] { events.push_back("finish"); });
    started.get_future().wait();
    // Let go from another thread once the main thread is about to wait.
    std::thread releaser([&] { release.set_value(); });
    task->complete();
    releaser.join();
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
    std::promise<void> started;
    std::promise<void> release;
    std::vector<std::string> events;
    auto running = WorkerTask::dispatch(
        [&] {
            started.set_value();
            release.get_future().wait();
            events.push_back("work");
        },
        [&] { events.push_back("finish"); });
    started.get_future().wait();
    std::thread releaser([&] { release.set_value(); });
    EXPECT_TRUE(running->cancelAndWait());
    EXPECT_EQ(events, (std::vector<std::string> { "work" })) << "waited for, not finished";
    releaser.join();
    settle();
    EXPECT_EQ(events, (std::vector<std::string> { "work" }));
}

} // namespace
