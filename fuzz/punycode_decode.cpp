// Fuzzes Punycode decoding; whatever decodes must encode again and decode to the same code points.
#include "foundation/text/Punycode.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::vector<char32_t> decoded(256);
    std::vector<std::uint8_t> flags(256);
    std::size_t decodedLength = 0;
    if (vu::punycodeDecode(input, decoded, decodedLength, flags) != vu::PunycodeStatus::success)
        return 0;
    // Both buffers shrink to the decoded length together, so that each code point keeps its own
    // flag when encoded again.
    decoded.resize(decodedLength);
    flags.resize(decodedLength);

    std::string encoded(1024, '\0');
    std::size_t encodedLength = 0;
    auto status = vu::punycodeEncode(decoded, flags, encoded, encodedLength);
    // Running out of the 1,024 bytes or overflowing is an accepted end; any other failure to
    // encode what was just decoded traps.
    if (status == vu::PunycodeStatus::bigOutput || status == vu::PunycodeStatus::overflow)
        return 0;
    if (status != vu::PunycodeStatus::success)
        __builtin_trap();
    encoded.resize(encodedLength);

    // The same room of 256 suffices, as the first decoding fitted in it. No flags are asked for,
    // since only code points are compared.
    std::vector<char32_t> again(256);
    std::size_t againLength = 0;
    if (vu::punycodeDecode(encoded, again, againLength, {}) != vu::PunycodeStatus::success)
        __builtin_trap();
    again.resize(againLength);
    if (again != decoded)
        __builtin_trap();
    return 0;
}
