#pragma once

#include <cstddef>

namespace platform {

// How deep a property list may nest, in either format: far deeper than any record of ours, it
// keeps a hostile file from exhausting the stack, and the writers write only what the readers
// read back.
inline constexpr std::size_t kMaximumPropertyListDepth = 512;

} // namespace platform
