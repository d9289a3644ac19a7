#pragma once

#include "platform/foundation/Value.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vu::settings {

// The readings the settings apply to stored values. Stored values come from files, imports and
// older app generations, so every reading accepts any value and falls back.

// A Boolean, a number other than 0, or a text "1" or beginning with "t" or "T"; the fallback
// for an absent value; false for anything else.
bool readBool(const platform::Value&, bool fallback = false);
// An integer; nothing for any other value.
std::optional<std::int64_t> readInteger(const platform::Value&);
// Absent gives 0; an integer from 0 to `last` gives itself; any other integer gives `otherwise`.
int readChoice(const platform::Value&, int last, int otherwise);
// The integer when it is one of `allowed`, else 0.
int readExact(const platform::Value&, std::initializer_list<int> allowed);
// An array of texts; nothing when any element is no text.
std::optional<std::vector<std::string>> readStrings(const platform::Value&);
// An array of dictionaries; nothing when any element is no dictionary.
std::optional<std::vector<platform::Dictionary>> readDictionaries(const platform::Value&);

} // namespace vu::settings
