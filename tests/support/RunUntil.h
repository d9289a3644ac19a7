#pragma once

#include "platform/runloop/RunLoop.h"

#include <chrono>
#include <functional>
#include <thread>

namespace vu::test {

// Runs the main loop until the condition holds; false when the generous deadline passes first.
// For work that really happens on other threads (sockets, workers): timers are driven with the
// manual clock instead.
inline bool runUntil(const std::function<bool()>& condition, double seconds = 30)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        platform::RunLoop::main().runUntilIdle();
        std::this_thread::yield();
    }
    return true;
}

} // namespace vu::test
