/*
 * Runs posted functions and timer callbacks one at a time on the loop's thread, while other
 * threads hand them over under one mutex. post() and addTimer() store the work, count the change
 * and wake whoever waits; runUntilIdle() takes work out under the mutex and calls it with the
 * mutex released, so that a callback may use the loop again. run() alternates between
 * runUntilIdle() and a wait until a stop has been taken, or leaves the waiting to an installed
 * driver. A Timer holds only the loop and an identifier, with which it disarms or queries its
 * entry here.
 */
#include "platform/runloop/RunLoop.h"
#include "platform/runloop/RunLoopPasses.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/NeverDestroyed.h"

#include <algorithm>
#include <cassert>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <tuple>
#include <utility>

#include <unistd.h>

namespace platform {

namespace {

    using Nanoseconds = std::chrono::nanoseconds;

    // A repeating timer with no interval would keep the loop busy forever; like the system's
    // timers, intervals are raised to this floor.
    constexpr Nanoseconds kMinimumRepeatInterval = std::chrono::microseconds(100);

    // The passes the main loop has begun; touched on its thread only.
    std::uint64_t s_mainLoopPassCount = 0;

    Nanoseconds toNanoseconds(RunLoop::Duration duration)
    {
        return std::chrono::duration_cast<Nanoseconds>(std::max(duration, RunLoop::Duration::zero()));
    }

} // namespace

struct RunLoop::State {
    struct TimerEntry {
        Nanoseconds fireTime;
        std::optional<Nanoseconds> interval;
        // Shared so that a callback that invalidates its own timer keeps running safely.
        std::shared_ptr<Function> callback;
        // Breaks ties between equal fire times, so that the timer inserted first fires first.
        // insertTimer() sets it; the 0 that addTimer() passes is overwritten.
        std::uint64_t order;
    };
    using QueueKey = std::tuple<Nanoseconds, std::uint64_t, std::uint64_t>; // fire time, order, identifier

    mutable std::mutex mutex;
    std::condition_variable condition;
    std::deque<Function> posted;
    // This map finds an entry by identifier and timerQueue sorts the same entries by fire time.
    // Each must hold exactly what the other does, so change them only through insertTimer() and
    // eraseTimer().
    std::map<std::uint64_t, TimerEntry> timers;
    std::set<QueueKey> timerQueue;
    std::uint64_t nextIdentifier { 1 };
    std::uint64_t nextOrder { 1 };
    // Raised by each post and each new timer. A waiter notes it before sleeping and compares it on
    // waking, which tells news from a spurious wake-up.
    std::uint64_t changeCount { 0 };
    bool stopRequested { false };
    std::optional<Driver> driver;
    // Read and called on the loop's thread only.
    PassObserver passObserver;

    // Called with the mutex held.
    Function wakeUpHandler() const { return driver ? driver->wakeUp : Function(); }

    void insertTimer(std::uint64_t identifier, TimerEntry entry)
    {
        entry.order = nextOrder++;
        timerQueue.emplace(entry.fireTime, entry.order, identifier);
        timers.insert_or_assign(identifier, std::move(entry));
    }

    // Needs the mutex held. The queue key is rebuilt from the entry, so an entry's fire time and
    // order must not change while it is stored; the map's erase comes last because it ends the
    // iterator.
    void eraseTimer(std::map<std::uint64_t, TimerEntry>::iterator iterator)
    {
        timerQueue.erase({ iterator->second.fireTime, iterator->second.order, iterator->first });
        timers.erase(iterator);
    }
};

RunLoop::RunLoop()
    : m_state(std::make_unique<State>())
{
}

RunLoop::~RunLoop() = default;

RunLoop& RunLoop::main()
{
    static NeverDestroyed<RunLoop> loop;
    return loop.get();
}

bool RunLoop::isCurrent() const { return ::gettid() == ::getpid(); }

void RunLoop::post(Function function)
{
    Function wakeUp;
    {
        std::lock_guard lock(m_state->mutex);
        m_state->posted.push_back(std::move(function));
        ++m_state->changeCount;
        // Copied under the mutex but called after it is released, since a driver that reached back
        // into this loop would otherwise deadlock on it.
        wakeUp = m_state->wakeUpHandler();
        m_state->condition.notify_all();
    }
    if (wakeUp)
        wakeUp();
}

std::unique_ptr<Timer> RunLoop::scheduleTimer(Duration delay, Function function)
{
    return addTimer(toNanoseconds(delay), std::nullopt, std::move(function));
}

std::unique_ptr<Timer> RunLoop::scheduleRepeatingTimer(Duration interval, Function function)
{
    // The first fire comes one full step from now. An interval of 0 gives a step of 100
    // microseconds, which also keeps the division in runUntilIdle() away from zero.
    auto step = std::max(toNanoseconds(interval), kMinimumRepeatInterval);
    return addTimer(step, step, std::move(function));
}

std::unique_ptr<Timer> RunLoop::addTimer(
    std::chrono::nanoseconds delay, std::optional<std::chrono::nanoseconds> interval, Function function)
{
    std::uint64_t identifier;
    Function wakeUp;
    {
        std::lock_guard lock(m_state->mutex);
        identifier = m_state->nextIdentifier++;
        auto fireTime = currentClock().uptime() + delay;
        m_state->insertTimer(identifier, { fireTime, interval, std::make_shared<Function>(std::move(function)), 0 });
        ++m_state->changeCount;
        wakeUp = m_state->wakeUpHandler();
        m_state->condition.notify_all();
    }
    if (wakeUp)
        wakeUp();
    // Timer's constructor is private to keep timers coming only from a loop.
    return std::unique_ptr<Timer>(new Timer(*this, identifier));
}

std::size_t RunLoop::runUntilIdle()
{
    assert(isCurrent() && "RunLoop::runUntilIdle() runs on the loop's own thread");
    // Timers count as due when they were due as this call began, so that a repeating timer
    // whose callback outlasts its interval cannot keep the call from returning.
    auto deadline = currentClock().uptime();
    Function dispatchPending;
    {
        std::lock_guard lock(m_state->mutex);
        if (m_state->driver)
            dispatchPending = m_state->driver->dispatchPending;
    }
    if (dispatchPending)
        dispatchPending();
    std::size_t count = 0;
    while (true) {
        std::size_t countBeforePass = count;

        // Due timers, one at a time: a callback may cancel or schedule others.
        while (true) {
            std::shared_ptr<Function> callback;
            {
                std::lock_guard lock(m_state->mutex);
                if (m_state->timerQueue.empty())
                    break;
                auto [fireTime, order, identifier] = *m_state->timerQueue.begin();
                // With the clock at 5 s as the call began, a timer for 5 s runs and one for 5.001
                // s waits for a later call, even if that moment passes meanwhile.
                if (fireTime > deadline)
                    break;
                auto iterator = m_state->timers.find(identifier);
                auto entry = iterator->second;
                // Taken out before the callback runs: a one-shot timer is no longer valid inside
                // its own callback, while a repeating one is already armed again and can be
                // invalidated there.
                m_state->eraseTimer(iterator);
                callback = entry.callback;
                if (entry.interval) {
                    // Fires missed while the loop was busy are skipped, not bunched up.
                    auto now = std::max(currentClock().uptime(), entry.fireTime);
                    // Due at 100 ms with an interval of 10 ms and now at 134 ms: 34 / 10 + 1 gives
                    // 4 steps, so the next fire is at 140 ms. Exactly on time it is one step, to
                    // 110 ms.
                    auto missed = (now - entry.fireTime) / *entry.interval + 1;
                    entry.fireTime += missed * *entry.interval;
                    m_state->insertTimer(identifier, std::move(entry));
                }
            }
            timed(*callback);
            ++count;
        }

        // Posted functions, including those that the functions themselves post.
        while (true) {
            Function function;
            {
                std::lock_guard lock(m_state->mutex);
                if (m_state->posted.empty())
                    break;
                function = std::move(m_state->posted.front());
                m_state->posted.pop_front();
            }
            timed(function);
            ++count;
        }

        if (count == countBeforePass)
            return count;
    }
}

void RunLoop::timed(const Function& function)
{
    if (this == &main())
        ++s_mainLoopPassCount;
    if (!m_state->passObserver) {
        function();
        return;
    }
    auto start = currentClock().uptime();
    function();
    // Copied so that an observer that sets another one is not destroyed while it runs.
    auto observer = m_state->passObserver;
    observer(Duration(currentClock().uptime() - start));
}

void RunLoop::setPassObserver(PassObserver observer) { m_state->passObserver = std::move(observer); }

std::uint64_t mainLoopPassCount() { return s_mainLoopPassCount; }

void RunLoop::waitForWork(Duration timeout)
{
    std::unique_lock lock(m_state->mutex);
    if (m_state->driver) {
        auto waitFor = m_state->driver->waitFor;
        lock.unlock();
        waitFor(timeout);
        return;
    }
    if (!m_state->posted.empty() || m_state->stopRequested)
        return;
    auto limit = std::chrono::duration_cast<Nanoseconds>(timeout);
    // A 1 s timeout with a timer due in 250 ms waits 250 ms; an overdue timer gives zero, not a
    // negative wait.
    if (!m_state->timerQueue.empty())
        limit = std::min(limit, std::max(Nanoseconds::zero(), std::get<0>(*m_state->timerQueue.begin()) - currentClock().uptime()));
    auto seenChangeCount = m_state->changeCount;
    m_state->condition.wait_for(lock, limit, [&] { return m_state->stopRequested || m_state->changeCount != seenChangeCount; });
}

bool RunLoop::takeStopWhenDone()
{
    std::lock_guard lock(m_state->mutex);
    // Work posted before a stop still runs, so a stop never strands it.
    if (!m_state->posted.empty() || !m_state->stopRequested)
        return false;
    m_state->stopRequested = false;
    return true;
}

void RunLoop::run()
{
    std::optional<Driver> driver;
    {
        std::lock_guard lock(m_state->mutex);
        driver = m_state->driver;
    }
    if (driver) {
        runDriven(*driver);
        return;
    }
    while (true) {
        runUntilIdle();
        if (takeStopWhenDone())
            return;
        // Checked again under the lock that the wait gives up: a post that came after
        // runUntilIdle() is already in the change count noted below and would not end the wait.
        std::unique_lock lock(m_state->mutex);
        if (!m_state->posted.empty() || m_state->stopRequested)
            continue;
        auto seenChangeCount = m_state->changeCount;
        auto hasNews = [&] { return m_state->stopRequested || m_state->changeCount != seenChangeCount; };
        if (m_state->timerQueue.empty()) {
            m_state->condition.wait(lock, hasNews);
            continue;
        }
        // A new timer raises the change count and ends this wait early, so one due sooner than the
        // first is not slept past.
        auto wait = std::get<0>(*m_state->timerQueue.begin()) - currentClock().uptime();
        if (wait > Nanoseconds::zero())
            m_state->condition.wait_for(lock, wait, hasNews);
    }
}

// The driver's loop blocks in its own wait and runs this loop's work from its source; a stop
// or a post wakes it through the driver, so the check after each iteration sees the stop.
void RunLoop::runDriven(const Driver& driver)
{
    assert(isCurrent() && "RunLoop::run() runs on the loop's own thread");
    runUntilIdle();
    if (takeStopWhenDone())
        return;
    // A true answer has used up the stop, so the driver must leave its loop on the first one.
    driver.run([this] { return takeStopWhenDone(); });
}

void RunLoop::stop()
{
    Function wakeUp;
    {
        std::lock_guard lock(m_state->mutex);
        m_state->stopRequested = true;
        wakeUp = m_state->wakeUpHandler();
        m_state->condition.notify_all();
    }
    if (wakeUp)
        wakeUp();
}

void RunLoop::setDriver(std::optional<Driver> driver)
{
    std::lock_guard lock(m_state->mutex);
    m_state->driver = std::move(driver);
}

std::optional<RunLoop::Duration> RunLoop::timeUntilNextTimer() const
{
    auto fireTime = nextTimerFireTime();
    if (!fireTime)
        return std::nullopt;
    return std::max(Duration(*fireTime - currentClock().uptime()), Duration::zero());
}

std::optional<std::chrono::nanoseconds> RunLoop::nextTimerFireTime() const
{
    std::lock_guard lock(m_state->mutex);
    if (m_state->timerQueue.empty())
        return std::nullopt;
    return std::get<0>(*m_state->timerQueue.begin());
}

// An unknown identifier is no error: a one-shot timer that has fired is gone already. Identifiers
// are not reused, so a stale Timer cannot disarm another. A callback already taken out to run
// still runs.
void RunLoop::invalidateTimer(std::uint64_t identifier)
{
    std::lock_guard lock(m_state->mutex);
    auto iterator = m_state->timers.find(identifier);
    if (iterator != m_state->timers.end())
        m_state->eraseTimer(iterator);
}

bool RunLoop::hasTimer(std::uint64_t identifier) const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->timers.contains(identifier);
}

Timer::Timer(RunLoop& runLoop, std::uint64_t identifier)
    : m_runLoop(&runLoop)
    , m_identifier(identifier)
{
}

Timer::~Timer() { invalidate(); }

// The loop is held by plain pointer, so it must outlive its timers, whose destructor comes here
// too.
void Timer::invalidate() { m_runLoop->invalidateTimer(m_identifier); }

bool Timer::isValid() const { return m_runLoop->hasTimer(m_identifier); }

void assertMainThread() { assert(RunLoop::main().isCurrent() && "must run on the main run loop's thread"); }

} // namespace platform
