#pragma once

#include "platform/foundation/Value.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace platform {

// Reads a binary property list ("bplist00") straight into a Value. Every offset, count and
// reference is checked against the file, so a damaged or hostile file is refused with a reason
// instead of being read past its end, looped through, or turned into a partial value.
//
// Kept free of Expected (and of libplist) so that the fuzz target, built with clang against
// libstdc++, can use it as it is; parsePropertyList() wraps it.
class BinaryPropertyListReader {
public:
    // The key of the dictionary that stands for an object reference (a UID) of a keyed archive,
    // as the XML form writes one.
    static constexpr std::string_view kReferenceKey = "CF$UID";

    // Keyed archives: a UID becomes the dictionary {kReferenceKey: its number} rather than an
    // error, and an integer between the signed and the unsigned 64-bit limits keeps its 64 bits
    // in a (negative) integer rather than being refused.
    void setReadsKeyedArchive(bool reads) { m_readsKeyedArchive = reads; }

    // The top object, or nullopt with errorMessage() saying what is wrong with the file.
    std::optional<Value> read(std::span<const std::uint8_t> bytes);
    // The elements of the top object, an array, each handed to `element` as soon as it is read
    // and not kept, with the count of the array's elements: an array of a million records never
    // stands whole in memory. False when the file is damaged or its top object is no array; the
    // elements handed over before then are of no use.
    using ElementSink = std::function<void(Value element, std::size_t count)>;
    bool readElements(std::span<const std::uint8_t> bytes, const ElementSink& element);
    const std::string& errorMessage() const { return m_errorMessage; }

private:
    std::string m_errorMessage;
    bool m_readsKeyedArchive { false };
};

} // namespace platform
