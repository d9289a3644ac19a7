#pragma once

#include "platform/foundation/Value.h"

#include <cstdint>
#include <filesystem>
#include <optional>

namespace vu {

// Turns a keyed archive (the old download list "downloads.plist") into plain values: texts,
// numbers, Booleans, arrays and string-keyed dictionaries, without the archived classes. An
// archived object becomes a dictionary of its members ("$class" holding the class name), an
// archived array the array of its members; members that refer to nothing, or to something that
// does not convert, are left out. An archived dictionary keeps only its values, as an array.
class KeyedArchiveParser {
public:
    KeyedArchiveParser() = delete;

    // The converted root object; nothing when the file is no keyed archive.
    static std::optional<platform::Value> parseFile(const std::filesystem::path&);
    // The converted object at an index of the object table; nothing outside the table, for a
    // kind of element the archive does not hold, and for an object met again inside itself.
    static std::optional<platform::Value> convertObject(std::uint64_t index, const platform::Array& objects);
    // The index a member's value refers to: a reference, or an inline integer (which counts as
    // one). Nothing for any other value.
    static std::optional<std::uint64_t> referenceNumber(const platform::Value&);
};

} // namespace vu
