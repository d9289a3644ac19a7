#pragma once

#include "platform/runloop/RunLoop.h"
#include "support/TestThreadOrder.h"
#include "support/TimeScale.h"

#include <chrono>
#include <functional>

namespace vu::test {

// Runs the main loop until the condition holds; false when the generous deadline passes first.
// For work that really happens on other threads (sockets, workers): timers are driven with the
// manual clock instead. The deadline stretches by the run's time scale (slower sanitized builds).
inline bool runUntil(const std::function<bool()>& condition, double seconds = 30)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds * timeScale());
    auto& loop = platform::RunLoop::main();
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        markWhatTheTestDidBeforeItWaits();
        loop.runUntilIdle();
        if (condition())
            break;
        // Blocks until the loop has news, but looks again soon: the condition may follow work
        // on another thread that tells the loop nothing.
        loop.waitForWork(std::chrono::milliseconds(2));
    }
    return true;
}

} // namespace vu::test
