#pragma once

#include "platform/foundation/Value.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace platform {

// Reads an XML property list straight into a Value, in one pass of libxml2's pull parser with an
// explicit stack: time linear in the file (a tag longer than 4 KiB is refused before parsing, as
// libxml2 takes the square of a tag's attributes), memory in the value, and a file nested deeper
// than 512 levels is refused as soon as the parser gets there. Strict: an integer outside the signed
// 64-bit range, a real or date that is not whole, a key without a value (or a value without a
// key) in a dictionary, a key outside one, text where a value belongs, an unknown element or
// more than one root value is an error, never a partial or guessed value. No DTD, entity
// declaration or network access is taken from the file.
//
// Kept free of Expected so that the fuzz target, built with clang against libstdc++, can use it
// as it is; parsePropertyList() wraps it.
class XMLPropertyListReader {
public:
    // The root value, or nullopt with errorMessage() saying what is wrong with the file.
    std::optional<Value> read(std::span<const std::uint8_t> bytes);
    const std::string& errorMessage() const { return m_errorMessage; }

private:
    std::string m_errorMessage;
};

} // namespace platform
