#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace platform {

class Timer;

// The main run loop. Everything the stores and screens do runs here, on the thread
// that runs the loop. Other threads hand work to it with post().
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
