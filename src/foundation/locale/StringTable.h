#pragma once

#include "platform/foundation/Value.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace vu {

// A text table: text key to interface text.
using StringTable = std::map<std::string, std::string, std::less<>>;

// The value as a text table: a dictionary whose every value is a string; nothing otherwise.
std::optional<StringTable> stringTableFromValue(const platform::Value&);
// A property-list file (XML or binary) holding a text table; nothing when it is missing,
// unreadable or of another shape.
std::optional<StringTable> readStringTable(const std::filesystem::path&);
platform::Value valueFromStringTable(const StringTable&);

} // namespace vu
