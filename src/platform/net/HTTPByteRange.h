#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace platform {

// A range of a file's bytes, both ends included.
struct HTTPByteRange {
    std::uint64_t first;
    std::uint64_t last;
};

// The one range of a "Range: bytes=..." header within a file of `size` bytes; nothing for none,
// several or a malformed one, which are answered with the whole file. `unsatisfiable` when the
// range asks for no byte of the file (it starts past the end, or asks for the last 0 bytes).
std::optional<HTTPByteRange> singleByteRange(std::string_view header, std::uint64_t size, bool& unsatisfiable);

} // namespace platform
