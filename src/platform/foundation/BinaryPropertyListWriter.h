#pragma once

#include "platform/foundation/PropertyListRecords.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

namespace platform {

// Writes a Value as a binary property list ("bplist00") in time linear in its size. Equal
// strings, keys and values alike, are written once and shared (as are true and false), integers and the offset table
// take the fewest bytes that hold them, and strings are ASCII where they can be, else UTF-16,
// so the files are as small as those of the system's own writer and readable by any reader of
// the format. Malformed UTF-8 in a string is written as U+FFFD.
//
// Kept free of Expected (and of libplist) so that the fuzz target, built with clang against
// libstdc++, can use it as it is; serializePropertyList() wraps it.
class BinaryPropertyListWriter {
public:
    // The file's bytes, or nullopt with errorMessage() naming the value that a property list
    // cannot hold (a null, a NUL character in a string or key, nesting beyond 512 levels) and
    // where it sits ("items[1].children[0]").
    std::optional<Data> write(const Value&);
    // The same into `output`, which keeps its capacity: a caller that writes again and again
    // reuses one buffer. On failure `output` holds nothing of use.
    bool write(const Value&, Data& output);

    // Takes a piece of the file's bytes and where in the file they go; false stops the write.
    using PieceSink = std::function<bool(std::uint64_t offset, std::span<const std::uint8_t> bytes)>;
    // The same bytes, handed to `sink` a few hundred kilobytes at a time, so that a large file is
    // never held whole in memory: the objects in order from the file's start, the offset table
    // and trailer in order from where they begin. On failure the pieces given are of no use.
    bool write(const Value&, const PieceSink& sink);

    // The same of records given one at a time: the bytes of the Array of their Dictionary values.
    std::optional<Data> write(const PropertyListRecords&);
    bool write(const PropertyListRecords&, const PieceSink& sink);
    // The same for the array of the values `elements` point to, which need not lie in one array.
    bool write(std::span<const Value* const> elements, const PieceSink& sink);
    // The same of a value with records in the place of some of its arrays: the bytes of the value
    // whose arrays hold the Dictionary values of their records.
    std::optional<Data> write(const Value&, std::span<const PropertyListRecordsPlacement>);
    bool write(const Value&, std::span<const PropertyListRecordsPlacement>, const PieceSink& sink);
    const std::string& errorMessage() const { return m_errorMessage; }

private:
    std::string m_errorMessage;
};

} // namespace platform
