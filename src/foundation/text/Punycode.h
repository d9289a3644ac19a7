#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace vu {

// Punycode (RFC 3492), used one host-name label at a time to turn non-ASCII labels into "xn--"
// labels and back. Both routines work on caller-provided buffers: the capacity of the output
// is the size of its span, and `outputLength` is set only on success; on any other status the
// output may hold a partial result, which callers ignore.
enum class PunycodeStatus {
    success = 0,
    badInput = 1,
    bigOutput = 2, // the output would exceed the space provided
    overflow = 3, // the input needs wider integers than 32 bits
};

// `caseFlags` is empty, or holds one flag per input code point (non-zero: upper case). With
// flags, basic letters are written in the flagged case and the last digit of each non-basic
// code point's delta carries its flag.
PunycodeStatus punycodeEncode(std::span<const char32_t> input, std::span<const std::uint8_t> caseFlags,
    std::span<char> output, std::size_t& outputLength);

// `caseFlags` is empty, or has room for one flag per output code point; each decoded code point
// gets 1 when the byte that produced it is an ASCII upper-case letter. The decoded code points
// are not checked for being Unicode scalar values.
PunycodeStatus punycodeDecode(std::span<const char> input, std::span<char32_t> output, std::size_t& outputLength,
    std::span<std::uint8_t> caseFlags);

} // namespace vu
