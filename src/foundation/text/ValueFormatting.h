#pragma once

#include "foundation/text/LocalizedTextLookup.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace vu {

// Numbers formatted for display.

// "1024 B", "1 KB", "1.5 KB", "10 MB": steps of 1024 (a step is taken only past 1024), one
// decimal without trailing zeros. Beyond terabytes the number is followed by a blank and no unit.
std::string formatByteCount(std::int64_t count);

// "hh:mm" of a positive number of seconds (seconds dropped, hours not wrapped at 24); the text of
// "Never" for a negative one and of "Always" for zero.
std::string formatDuration(double seconds, const LocalizedTextLookup& localizedText);

// The low seven bytes of the value, most significant first, as two upper-case hexadecimal
// digits each joined by `separator`: 258 gives "00 00 00 00 00 01 02" with a blank.
std::string formatHexBytes(std::string_view separator, std::int64_t value);

} // namespace vu
