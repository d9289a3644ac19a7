#pragma once

#include "platform/foundation/Value.h"

#include <optional>
#include <string>

namespace platform {

// Writes a Value as an XML property list in the form every reader of the format takes: text
// escaped as XML requires, reals in their shortest exact form (signed zero, "nan", "inf"
// included), dates in whole seconds where they have no fraction, data in base64. Malformed
// UTF-8 in a string is written as U+FFFD, as the binary writer does.
//
// Kept free of Expected so that the fuzz target, built with clang against libstdc++, can use it
// as it is; serializePropertyList() wraps it.
class XMLPropertyListWriter {
public:
    // The file's bytes, or nullopt with errorMessage() naming the value that an XML property
    // list cannot hold (a null, a control character or NUL in a string or key, a date outside
    // the years 0 to 9999, nesting beyond 512 levels) and where it sits.
    std::optional<Data> write(const Value&);
    const std::string& errorMessage() const { return m_errorMessage; }

private:
    std::string m_errorMessage;
};

} // namespace platform
