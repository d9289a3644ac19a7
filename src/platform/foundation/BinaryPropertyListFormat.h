#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// What the binary property-list reader and writer agree on.
namespace platform::bplist {

inline constexpr std::string_view kMagic = "bplist00";

// Object markers: the type in the high half, a length (or the size exponent) in the low half.
inline constexpr std::uint8_t kFalse = 0x08;
inline constexpr std::uint8_t kTrue = 0x09;
// A low half of 0xF: the length follows as an integer object.
inline constexpr std::uint8_t kLengthFollows = 0x0F;

// Unused (5), sort version, offset size, reference size, object count (8), top object (8),
// offset table offset (8).
inline constexpr std::size_t kTrailerSize = 32;

} // namespace platform::bplist
