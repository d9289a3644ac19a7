#pragma once

#include "platform/foundation/Value.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace vu {

// Readers of record and settings values that arrive in more than one shape.

// An integer as stored; a real truncated toward zero; a text of an optional "+" or "-" and
// ASCII digits only, within the 64-bit range. Nothing for a missing key and anything else
// (a Bool, a real that is not finite or out of range, an array, a dictionary, a date, data).
std::optional<std::int64_t> intValue(std::string_view key, const platform::Dictionary&);

// The number a text of an optional "+" or "-" and ASCII digits only gives, within the 64-bit
// range; nothing for any other text.
std::optional<std::int64_t> integerFromText(std::string_view);
// A real truncated toward zero; nothing when it is not finite or out of the 64-bit range.
std::optional<std::int64_t> integerFromReal(double);
// The array under the key, of values of any kind; nothing for a missing key or another type.
std::optional<platform::Array> arrayValue(std::string_view key, const platform::Dictionary&);

} // namespace vu
