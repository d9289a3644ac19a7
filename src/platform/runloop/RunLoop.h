#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace platform {

class ManualClock;
template<typename>
class NeverDestroyed;
class Timer;

// The main run loop. Everything the stores and screens do runs here, on the thread
// that runs the loop. Other threads hand work to it with post().
//
// The main loop belongs to the process's main thread, whichever thread asks for it first. It is
// never destroyed: threads nobody joins (GDBus's, GStreamer's) may still post to it while the
// process ends, and what they post then never runs. Timers read their time from
// currentClock().uptime(), so a test's ManualClock drives them.
class RunLoop {
public:
    using Function = std::function<void()>;
    using Duration = std::chrono::duration<double>; // seconds

    static RunLoop& main();

    // Queues a function to run on the loop's thread; safe from any thread.
    void post(Function);

    // Runs one-shot or repeating timers on this loop. The returned Timer cancels itself
    // when destroyed; keep it as long as the timer should stay armed.
    [[nodiscard]] std::unique_ptr<Timer> scheduleTimer(Duration delay, Function);
    [[nodiscard]] std::unique_ptr<Timer> scheduleRepeatingTimer(Duration interval, Function);

    // Runs posted functions and due timers until nothing is left to do now.
    // Returns the number of functions and timers that ran.
    std::size_t runUntilIdle();
    // Runs until stop() is called, waiting for posts and timers; in the driver's loop when one
    // is installed.
    void run();
    // Waits up to the timeout for work to arrive (a post, a stop, a timer falling due, and with
    // a driver an event of the other loop, which the driver dispatches) without running this
    // loop's work. Tests that wait on other threads call it between runUntilIdle() calls rather
    // than spin.
    void waitForWork(Duration timeout);
    // Makes run() return; safe from any thread and from signal-handling code paths that post.
    // A stop() that arrives before run() makes the next run() return once the posted work is done.
    void stop();

    bool isCurrent() const;

    // An event loop of a backend (GLib) that must keep running while this loop runs. While a
    // driver is installed, run() runs the driver's loop, whose own source runs this loop's posts
    // and due timers, and runUntilIdle() first lets it dispatch what it has ready.
    struct Driver {
        // Runs the other loop, blocking while nothing happens, until shouldStop() holds; it asks
        // after each of its iterations.
        std::function<void(const std::function<bool()>& shouldStop)> run;
        // Dispatches what the other loop has ready now, without blocking.
        Function dispatchPending;
        // Blocks up to the timeout until the other loop has something to dispatch, and dispatches it.
        std::function<void(Duration timeout)> waitFor;
        // Wakes the other loop: work arrived from another thread, or stop() was called. Safe from
        // any thread.
        Function wakeUp;
    };
    // Nothing removes the driver; run() then waits on this loop's own.
    void setDriver(std::optional<Driver>);
    // Time until the next timer is due, or nothing when no timer is armed.
    std::optional<Duration> timeUntilNextTimer() const;

    // Told how long each posted function and each timer's callback ran, measured with the loop's
    // own clock (currentClock().uptime()), right after it ran: what a benchmark or a test needs to
    // find the passes that held the loop. One observer at a time; nothing removes it. Set it on
    // the loop's thread while the loop is not running.
    using PassObserver = std::function<void(Duration)>;
    void setPassObserver(PassObserver);

private:
    friend class NeverDestroyed<RunLoop>;
    RunLoop();
    ~RunLoop();
    friend class Timer;
    friend class ManualClock;
    std::unique_ptr<Timer> addTimer(
        std::chrono::nanoseconds delay, std::optional<std::chrono::nanoseconds> interval, Function);
    void invalidateTimer(std::uint64_t identifier);
    bool hasTimer(std::uint64_t identifier) const;
    // Uptime at which the earliest armed timer is due; ManualClock steps time to it.
    std::optional<std::chrono::nanoseconds> nextTimerFireTime() const;
    void runDriven(const Driver&);
    // Runs a posted function or a timer's callback, telling the pass observer how long it took.
    void timed(const Function&);
    // True, consuming the stop, once a stop() was asked for and no posted work is left.
    bool takeStopWhenDone();
    struct State;
    std::unique_ptr<State> m_state;
};

// An armed timer. Destroying it, or calling invalidate(), disarms it.
class Timer {
public:
    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    void invalidate();
    bool isValid() const;

private:
    friend class RunLoop;
    Timer(RunLoop&, std::uint64_t identifier);
    RunLoop* m_runLoop;
    std::uint64_t m_identifier;
};

// Asserts (in debug builds) that the caller is on the main run loop's thread.
void assertMainThread();

// Runs `function` with the object on the main loop, if the object is still there by then. A thread
// of another library (GDBus's, which runs the filters of a connection) hands what it heard for one of
// our objects over this way: the weak reference is locked on the main loop alone, so that the
// object's last reference, and its end, is never let go on that thread.
template<typename T, typename Function>
void postToMainWhileAlive(std::weak_ptr<T> object, Function function)
{
    RunLoop::main().post([object = std::move(object), function = std::move(function)]() mutable {
        if (auto alive = object.lock())
            function(*alive);
    });
}

} // namespace platform
