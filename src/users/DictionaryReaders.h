#pragma once

#include "platform/foundation/Value.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vu {

// Readers of numbers and flags in records and settings, where a value may arrive as a
// real, an integer, a Bool or a text (older files, imports, typed values). Texts that are
// not finite numbers ("inf", "nan", "1e999") never count as numbers.

// A real, an integer, a Bool (1 or 0) or a numeric text; else the fallback.
double dictionaryDouble(std::string_view key, const platform::Dictionary&, double fallback);
// The same without the Bool case; nothing for anything else.
std::optional<double> dictionaryOptionalDouble(std::string_view key, const platform::Dictionary&);

// The same readers over a single value (a settings value, say).
double doubleFromValue(const platform::Value&, double fallback);
std::optional<double> optionalDoubleFromValue(const platform::Value&);

// The number a text holds: no leading white space, the whole text consumed by the C
// locale's strtod, and a finite result.
std::optional<double> numberFromText(std::string_view);

// An integer, a real (truncated) or a numeric text; nothing for anything else.
std::optional<std::int64_t> dictionaryInt(std::string_view key, const platform::Dictionary&);
std::optional<std::int64_t> intFromValue(const platform::Value&);

// A Bool, a number other than zero, "1" or a text beginning with "t" or "T" are true; any
// other present value is false; a missing one gives the fallback.
bool boolFromValue(const platform::Value&, bool fallback = false);
bool dictionaryBool(std::string_view key, const platform::Dictionary&, bool fallback = false);
// A flag that may be absent: a Bool, a number (true when not zero), or a text (true when "1" or
// beginning with "t" in either case); nothing when the key is missing or holds anything else.
std::optional<bool> dictionaryOptionalBool(std::string_view key, const platform::Dictionary&);

// The typed readers of records and settings that every list and screen uses: the fallback for
// a missing key and for a value of another kind.
// A Bool, a number (true when not zero), or a text that is "1" or begins with "t" in either
// case; any other text is false.
bool boolValueForKey(std::string_view key, const platform::Dictionary&, bool fallback);
// A text as it is; an integer in decimal; a real in the shortest form that reads back the same,
// whole numbers with ".0" ("1.0", "1.5", "1e+20"); a Bool as "true" or "false".
std::string stringValueForKey(std::string_view key, const platform::Dictionary&, std::string_view fallback);
// An integer; a Bool as 1 or 0; a real truncated toward zero; a text of an optional sign and
// digits only, within the 64-bit range.
std::int64_t intValueForKey(std::string_view key, const platform::Dictionary&, std::int64_t fallback);

// The shortest decimal text that reads back to the same real, as stringValueForKey gives it.
std::string shortestRealText(double);

} // namespace vu
