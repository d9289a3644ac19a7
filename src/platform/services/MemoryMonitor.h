#pragma once

#include <string_view>

namespace platform {

// The system's warnings that memory runs low, posted as "memoryWarning" (no object) on the
// default notification centre from the main loop.
namespace MemoryMonitor {

inline constexpr std::string_view kMemoryWarning = "memoryWarning";

// Listens to the desktop's memory monitor from now on, once per process: true the first time.
bool start();

} // namespace MemoryMonitor

} // namespace platform
