/*
 * Drives the process's main loop by hand, mostly on a manual clock, and checks its timers, posted
 * work, drivers, stops and behaviour at exit. Advancing the clock runs what falls due on the way,
 * while runUntilIdle runs what is ready and returns how many functions ran. The fixture's tests
 * share one loop, so it is drained around each of them, and a test that installs an observer, a
 * driver or another clock takes it away again before its locals go. The exit tests end a whole
 * process and so run in a child.
 */
#include "platform/runloop/ManualClock.h"
#include "platform/runloop/RunLoop.h"
#include "platform/foundation/NeverDestroyed.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <future>
#include <thread>
#include <vector>

namespace {

using platform::Date;
using platform::ManualClock;
using platform::RunLoop;
using platform::Timer;

class RunLoopTest : public testing::Test {
protected:
    // Work left over from elsewhere would run in this test and spoil its counts, so the loop
    // starts empty.
    RunLoopTest() { loop.runUntilIdle(); }
    ~RunLoopTest() override { loop.runUntilIdle(); }

    // Seconds of manual time since the test began.
    double elapsed() const { return Date::now().timeIntervalSince(ManualClock::kDefaultStart); }

    RunLoop& loop { RunLoop::main() };
    // As a member it is the current clock before the constructor's drain and still is during the
    // destructor's.
    ManualClock clock;
};

TEST_F(RunLoopTest, OneShotTimerFiresAtItsDelayAndOnlyOnce)
{
    std::vector<double> fireTimes;
    auto timer = loop.scheduleTimer(RunLoop::Duration(2.0), [&] { fireTimes.push_back(elapsed()); });
    EXPECT_DOUBLE_EQ(loop.timeUntilNextTimer().value().count(), 2.0);

    // Just short of the due time: a timer must not fire early, not even by a millisecond.
    clock.advance(RunLoop::Duration(1.999));
    EXPECT_TRUE(fireTimes.empty());
    EXPECT_TRUE(timer->isValid());

    clock.advance(RunLoop::Duration(5.0));
    // The advance goes from 1.999 to 6.999 in one call, yet the callback sees 2.0: time stops at
    // each due moment on the way and doesn't jump to the end.
    EXPECT_EQ(fireTimes, std::vector<double>({ 2.0 }));
    EXPECT_FALSE(timer->isValid());
    EXPECT_FALSE(loop.timeUntilNextTimer());
}

TEST_F(RunLoopTest, RepeatingTimerFiresThreeTimesInThreeAndAHalfSeconds)
{
    std::vector<double> fireTimes;
    auto timer = loop.scheduleRepeatingTimer(RunLoop::Duration(1.0), [&] { fireTimes.push_back(elapsed()); });

    clock.advance(RunLoop::Duration(3.5));

    EXPECT_EQ(fireTimes, std::vector<double>({ 1.0, 2.0, 3.0 }));
    EXPECT_TRUE(timer->isValid());
    // Fired at 1, 2 and 3, the timer is next due at 4; at 3.5 that leaves 0.5.
    EXPECT_DOUBLE_EQ(loop.timeUntilNextTimer().value().count(), 0.5);
}

// Covers both ways to cancel: invalidate, and letting go of the handle. Whoever wants a timer to
// fire must therefore keep what the schedule call returned.
TEST_F(RunLoopTest, CancelledTimerNeverFires)
{
    int fireCount = 0;
    auto invalidated = loop.scheduleTimer(RunLoop::Duration(1.0), [&] { ++fireCount; });
    auto destroyed = loop.scheduleRepeatingTimer(RunLoop::Duration(1.0), [&] { ++fireCount; });
    invalidated->invalidate();
    destroyed.reset();

    clock.advance(RunLoop::Duration(10.0));

    EXPECT_EQ(fireCount, 0);
    EXPECT_FALSE(invalidated->isValid());
}

// Scheduled out of order on purpose: due times 3, 1, 2, 2 must give 1, a, b, 3, with a ahead of b
// only because it was scheduled first.
TEST_F(RunLoopTest, TimersFireInTheOrderTheyFallDueAndTiesInTheOrderTheyWereScheduled)
{
    std::string order;
    auto third = loop.scheduleTimer(RunLoop::Duration(3.0), [&] { order += "3"; });
    auto first = loop.scheduleTimer(RunLoop::Duration(1.0), [&] { order += "1"; });
    auto secondA = loop.scheduleTimer(RunLoop::Duration(2.0), [&] { order += "a"; });
    auto secondB = loop.scheduleTimer(RunLoop::Duration(2.0), [&] { order += "b"; });

    clock.advance(RunLoop::Duration(3.0));

    EXPECT_EQ(order, "1ab3");
}

TEST_F(RunLoopTest, TimerCallbackMayDestroyItsOwnTimerAndScheduleAnother)
{
    std::unique_ptr<Timer> timer;
    std::unique_ptr<Timer> followUp;
    std::vector<double> followUpTimes;
    std::string captured = "kept alive while the callback runs";
    std::string seenInCallback;
    // captured is copied into the callback, while the rest is held by reference. Reading the copy
    // after the reset shows that the running callback outlives the timer that held it.
    timer = loop.scheduleTimer(RunLoop::Duration(1.0), [&, captured] {
        timer.reset();
        seenInCallback = captured;
        followUp = loop.scheduleTimer(RunLoop::Duration(1.0), [&] { followUpTimes.push_back(elapsed()); });
    });

    clock.advance(RunLoop::Duration(3.0));

    EXPECT_EQ(seenInCallback, captured);
    // Scheduled at 1 for one second later, the follow-up fires at 2, still within the same advance
    // to 3.
    EXPECT_EQ(followUpTimes, std::vector<double>({ 2.0 }));
}

TEST_F(RunLoopTest, RepeatingTimerMayInvalidateItselfFromItsCallback)
{
    int fireCount = 0;
    std::unique_ptr<Timer> timer;
    timer = loop.scheduleRepeatingTimer(RunLoop::Duration(1.0), [&] {
        if (++fireCount == 2)
            timer->invalidate();
    });

    // Due ten times in this span; the timer ends itself at the second, and the advance must go on
    // without it.
    clock.advance(RunLoop::Duration(10.0));

    EXPECT_EQ(fireCount, 2);
}

TEST_F(RunLoopTest, AdvanceRunsPostedWorkAndZeroDelayTimersWithoutMovingTime)
{
    std::vector<double> times;
    loop.post([&] { times.push_back(elapsed()); });
    auto timer = loop.scheduleTimer(RunLoop::Duration(0), [&] { times.push_back(elapsed()); });

    // An advance by nothing still runs what is ready, and both callbacks see 0.
    clock.advance(RunLoop::Duration(0));

    EXPECT_EQ(times, std::vector<double>({ 0.0, 0.0 }));
}

// The loop's own clock times each posted function and each timer's callback, so that a test or a
// benchmark can find the pass that held the loop without a wall clock of its own.
TEST_F(RunLoopTest, ThePassObserverHearsHowLongEachPostedFunctionAndTimerRan)
{
    // Its uptime moves only when a callback adds to it, so the length of a pass is exactly what
    // its callback added.
    struct SteppedClock final : platform::Clock {
        Date now() const override { return ManualClock::kDefaultStart; }
        std::chrono::nanoseconds uptime() const override { return elapsed; }
        std::chrono::nanoseconds elapsed { 0 };
    } stepped;
    // Takes up the manual clock's uptime, under which the timer below is scheduled, so that the
    // timer is due as soon as the clocks are swapped.
    stepped.elapsed = platform::currentClock().uptime();
    using std::chrono::milliseconds;
    std::vector<milliseconds> passes;
    auto timer = loop.scheduleTimer(RunLoop::Duration(0), [&] { stepped.elapsed += milliseconds(5); });
    loop.post([&] {
        stepped.elapsed += milliseconds(30);
        loop.post([&] { stepped.elapsed += milliseconds(2); });
    });
    platform::setCurrentClock(&stepped);
    // Rounded, since a pass arrives in fractional seconds and need not convert to whole
    // milliseconds exactly.
    loop.setPassObserver([&](RunLoop::Duration pass) { passes.push_back(std::chrono::round<milliseconds>(pass)); });
    loop.runUntilIdle();
    // The observer and the stepped clock refer to locals of this test, so both are taken away
    // before it ends; the fixture's drain then finds its own clock again.
    loop.setPassObserver({});
    platform::setCurrentClock(&clock);
    // The timer's 5 comes ahead of the posted 30, and the function posted from within is a pass of
    // its own: 2, not part of the 30.
    EXPECT_EQ(passes, (std::vector<milliseconds> { milliseconds(5), milliseconds(30), milliseconds(2) }));
}

TEST_F(RunLoopTest, PostFromAnotherThreadRunsOnTheMainLoop)
{
    std::thread::id ranOn;
    bool wasCurrent = false;
    bool isCurrentOnPoster = true;
    std::thread poster([&] {
        isCurrentOnPoster = loop.isCurrent();
        loop.post([&] {
            ranOn = std::this_thread::get_id();
            wasCurrent = loop.isCurrent();
        });
    });
    // Joined first, so the post is surely queued, and what the poster wrote can be read here.
    poster.join();

    EXPECT_EQ(loop.runUntilIdle(), 1u);
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    EXPECT_TRUE(wasCurrent);
    EXPECT_FALSE(isCurrentOnPoster);
}

TEST_F(RunLoopTest, RunUntilIdleAlsoRunsWhatPostedWorkPosts)
{
    std::string order;
    loop.post([&] {
        order += "a";
        loop.post([&] { order += "c"; });
    });
    loop.post([&] { order += "b"; });

    EXPECT_EQ(loop.runUntilIdle(), 3u);
    // c is posted while a runs, behind b, which is already queued. The same call still runs it,
    // hence a count of 3.
    EXPECT_EQ(order, "abc");
    EXPECT_EQ(loop.runUntilIdle(), 0u);
}

// The stop may come before run begins or while it waits. Either way the two functions posted ahead
// of it must run first.
TEST_F(RunLoopTest, RunReturnsAfterStopFromAnotherThreadHavingRunThePostedWork)
{
    int ranCount = 0;
    std::thread other([&] {
        loop.post([&] { ++ranCount; });
        loop.post([&] { ++ranCount; });
        loop.stop();
    });

    loop.run();
    other.join();

    EXPECT_EQ(ranCount, 2);
}

TEST_F(RunLoopTest, StopIsConsumedByTheRunItEnds)
{
    int ranCount = 0;
    // A stop asked for ahead of run is kept for it; were it lost, the run below would have nothing
    // to end it.
    loop.stop();
    loop.run();

    // A second run must not return at once because of the earlier stop.
    loop.post([&] {
        ++ranCount;
        loop.stop();
    });
    loop.run();

    EXPECT_EQ(ranCount, 1);
}

TEST_F(RunLoopTest, ADriverHearsOfWorkFromAnotherThreadAndDispatchesBeforeThePostedWork)
{
    // Atomic because the driver's wake-up can be called on the posting thread.
    std::atomic<int> wakeUps = 0;
    std::string order;
    std::vector<double> waits;
    loop.setDriver(RunLoop::Driver {
        nullptr, [&] { order += "driver "; }, [&](RunLoop::Duration timeout) { waits.push_back(timeout.count()); }, [&] { ++wakeUps; } });
    std::thread([&] { loop.post([&] { order += "posted"; }); }).join();

    // At least one, not exactly one: a driver may be woken more often than there is work.
    EXPECT_GE(wakeUps.load(), 1);
    EXPECT_EQ(loop.runUntilIdle(), 1u);
    // The wait goes to the driver with its timeout unchanged, so the test doesn't really sleep.
    loop.waitForWork(RunLoop::Duration(0.5));
    // The driver's functions refer to locals of this test and must be gone before those are.
    loop.setDriver(std::nullopt);
    EXPECT_EQ(order, "driver posted");
    EXPECT_EQ(waits, std::vector<double> { 0.5 }) << "a wait for work is the driver's";
}

TEST_F(RunLoopTest, AWaitForWorkEndsWithAPostFromAnotherThread)
{
    bool ran = false;
    std::thread poster([&] { loop.post([&] { ran = true; }); });
    // An hour: only the post can end the wait in a test that passes.
    loop.waitForWork(RunLoop::Duration(3600));
    poster.join();
    // The test asks of the wait only that it ends; draining here makes sure the work has run
    // before the check.
    loop.runUntilIdle();
    EXPECT_TRUE(ran);
}

// What another library's thread heard for one of our objects reaches the object on the main loop
// while it lives, and nothing once it went: the thread never holds the object, so the object's end
// comes where its last owner let it go.
TEST_F(RunLoopTest, WorkHandedOverForAnObjectRunsOnTheMainLoopWhileTheObjectLives)
{
    struct Watcher {
        std::vector<std::string> heard;
        std::vector<bool> heardOnTheMainLoop;
    };
    auto watcher = std::make_shared<Watcher>();
    auto hand = [&](std::string what) {
        // Captures only a weak pointer, and the join means the work is queued by the time hand
        // returns.
        std::thread([weak = std::weak_ptr(watcher), what, &loop = loop] {
            platform::postToMainWhileAlive(weak, [what, &loop](Watcher& heard) {
                heard.heard.push_back(what);
                heard.heardOnTheMainLoop.push_back(loop.isCurrent());
            });
        }).join();
    };
    hand("while alive");
    EXPECT_TRUE(watcher->heard.empty()) << "heard on the other thread";
    loop.runUntilIdle();
    EXPECT_EQ(watcher->heard, std::vector<std::string> { "while alive" });
    EXPECT_EQ(watcher->heardOnTheMainLoop, std::vector<bool> { true });

    // Handed over while the watcher still lives; it goes before the loop gets to the work.
    hand("after it went");
    std::weak_ptr<Watcher> gone = watcher;
    watcher.reset();
    EXPECT_TRUE(gone.expired()) << "the other thread holds the object";
    // The queued function still runs and counts as one, but finds no object to pass on.
    EXPECT_EQ(loop.runUntilIdle(), 1u);
}

// The main loop never goes: objects in static storage made before it (a registry of stores) still
// hold its timers at exit, and work posted that never ran holds others. The process ends cleanly.
TEST(RunLoopExit, TimersHeldAtExitLetTheProcessEnd)
{
    // In this style the child starts the test program afresh, so its main loop and statics aren't
    // ones that earlier tests have used.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            struct Registry {
                Registry() { }
                std::unique_ptr<Timer> timer;
            };
            // Made first, so destroyed after everything made later.
            static Registry registry;
            auto& loop = RunLoop::main();
            registry.timer = loop.scheduleTimer(RunLoop::Duration(60), [] { });
            std::shared_ptr<Timer> pending = loop.scheduleTimer(RunLoop::Duration(60), [] { });
            loop.post([pending] { });
            pending.reset();
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}

// Work asked for as the process ends, by an object in static storage that goes after main and by a
// thread nobody joins (as GDBus's), finds the loop there and never runs; the process ends cleanly.
TEST(RunLoopExit, WorkAskedForAsTheProcessEndsNeverRuns)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            struct LateWork {
                ~LateWork()
                {
                    // Runs inside std::exit, when statics made later have already gone; the loop
                    // must still accept work.
                    auto& loop = RunLoop::main();
                    loop.post([] { std::fputs("late work ran\n", stderr); });
                    auto timer = loop.scheduleTimer(RunLoop::Duration(0), [] { std::fputs("late timer fired\n", stderr); });
                    // The timer counts as valid though it will never fire. This line is also the
                    // only output the test accepts, so it proves that the destructor ran and that
                    // neither callback did.
                    if (timer->isValid())
                        std::fputs("the late timer is armed\n", stderr);
                }
            };
            // Made first, so destroyed after everything made later.
            static LateWork late;
            // Posts as the process ends, then waits for ever: nobody joins it, as nobody joins GDBus's
            // thread (it is never destroyed either).
            static platform::NeverDestroyed<std::promise<void>> exiting;
            static platform::NeverDestroyed<std::promise<void>> never;
            struct ExitSignal {
                // exitSignal is made after late and so goes before it: the poster is set off while
                // LateWork's destructor is still to come.
                ~ExitSignal() { exiting.get().set_value(); }
            };
            static ExitSignal exitSignal;
            static platform::NeverDestroyed<std::thread> poster([exitBegan = exiting.get().get_future()] {
                exitBegan.wait();
                // So many posts, so that some are likely to fall together with the rest of the
                // exit.
                for (int count = 0; count < 10000; ++count)
                    RunLoop::main().post([] { });
                // Nobody fulfils this promise, so the thread is still there when the process ends.
                never.get().get_future().wait();
            });
            std::exit(0);
        },
        testing::ExitedWithCode(0), "^the late timer is armed\n$");
}

TEST(ManualClock, StartsAtItsDateAndPutsBackThePreviousClockWhenDestroyed)
{
    auto start = Date::fromTimeIntervalSince1970(1000000000.0);
    ManualClock outer(start);
    ASSERT_EQ(&platform::currentClock(), &outer);
    EXPECT_EQ(Date::now(), start);
    {
        ManualClock inner;
        EXPECT_EQ(Date::now(), ManualClock::kDefaultStart);
        // Only the difference is checked, as the test assumes nothing about where uptime starts.
        auto uptime = inner.uptime();
        inner.advance(RunLoop::Duration(1.5));
        EXPECT_EQ(inner.uptime() - uptime, std::chrono::milliseconds(1500));
        EXPECT_DOUBLE_EQ(Date::now().timeIntervalSince(ManualClock::kDefaultStart), 1.5);
    }
    EXPECT_EQ(&platform::currentClock(), &outer);
    // Only the inner clock was advanced, so the outer one still shows its start.
    EXPECT_EQ(Date::now(), start);
}

} // namespace
