#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace platform {

class ManualClock;
class Timer;

// The main run loop. Everything the stores and screens do runs here, on the thread
// that runs the loop. Other threads hand work to it with post().
//
// The main loop belongs to the thread that first calls RunLoop::main(); the app calls it
// first thing in main(), a test binary on its test thread. Timers read their time from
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
    // Runs until stop() is called, waiting for posts and timers.
    void run();
    // Makes run() return; safe from any thread and from signal-handling code paths that post.
    // A stop() that arrives before run() makes the next run() return once the posted work is done.
    void stop();

    bool isCurrent() const;

    // Lets a backend with its own event loop (GLib) drive this loop: it is told when work
    // arrives from another thread so it can wake up and call runUntilIdle().
    void setWakeUpHandler(Function);
    // Time until the next timer is due, or nothing when no timer is armed.
    std::optional<Duration> timeUntilNextTimer() const;

    ~RunLoop();

private:
    RunLoop();
    friend class Timer;
    friend class ManualClock;
    std::unique_ptr<Timer> addTimer(
        std::chrono::nanoseconds delay, std::optional<std::chrono::nanoseconds> interval, Function);
    void invalidateTimer(std::uint64_t identifier);
    bool hasTimer(std::uint64_t identifier) const;
    // Uptime at which the earliest armed timer is due; ManualClock steps time to it.
    std::optional<std::chrono::nanoseconds> nextTimerFireTime() const;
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

} // namespace platform
