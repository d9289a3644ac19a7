#pragma once

#include <cstdint>

namespace platform {

// How many passes (posted functions and timers' callbacks) the main loop has begun: what tells
// work done in one pass from work done in the next. Read on the main loop's thread.
std::uint64_t mainLoopPassCount();

} // namespace platform
