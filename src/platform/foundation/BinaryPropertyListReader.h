#pragma once

#include "platform/foundation/Value.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace platform {

// Reads a binary property list ("bplist00") straight into a Value. Every offset, count and
// reference is checked against the file, so a damaged or hostile file is refused with a reason
// instead of being read past its end, looped through, or turned into a partial value.
//
// Kept free of Expected (and of libplist) so that the fuzz target, built with clang against
// libstdc++, can use it as it is; parsePropertyList() wraps it.
class BinaryPropertyListReader {
public:
    // The top object, or nullopt with errorMessage() saying what is wrong with the file.
    std::optional<Value> read(std::span<const std::uint8_t> bytes);
    const std::string& errorMessage() const { return m_errorMessage; }

private:
    std::string m_errorMessage;
};

} // namespace platform
