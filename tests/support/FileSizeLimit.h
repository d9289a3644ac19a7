#pragma once

#include <cstdint>
#include <functional>

namespace vu::test {

// Runs `body` in a child process whose files cannot grow past `maximumBytes`, as on a disk that
// fills up: a write past the bound fails (EFBIG) instead of ending the process. Returns what
// `body` returned, or -1 when the child could not run or died. The child ends without running
// destructors, so `body` should only touch files and in-memory state.
int runWithFileSizeLimit(std::uint64_t maximumBytes, const std::function<int()>& body);

} // namespace vu::test
