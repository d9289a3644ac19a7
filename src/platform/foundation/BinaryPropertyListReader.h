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
    // `isGivenUp`, when given, is asked before each element: once it answers true (the process
    // quits while a million records are read) the read fails there.
    using ElementSink = std::function<void(Value element, std::size_t count)>;
    bool readElements(
        std::span<const std::uint8_t> bytes, const ElementSink& element, const std::function<bool()>& isGivenUp = {});
    // A file whose large arrays sit in one member of the top array's dictionaries (a group's
    // records), read in two passes over its bytes. First the elements without that member's
    // contents: the member `key` of a dictionary element, when it holds an array, is left unread,
    // an empty array in its place, and the sink gets how many elements it left out (0 for none).
    // Then the member's elements of the top elements at the positions asked for (in increasing
    // order), each handed over as it is read and not kept, with the count of the member's array.
    // Each sink gets the position of the top element, and returns false to stop the read, which
    // then fails.
    using PositionedElementSink = std::function<bool(std::size_t position, Value element, std::size_t count)>;
    bool readElementsLeavingOut(std::span<const std::uint8_t> bytes, std::string_view key, const PositionedElementSink& element);
    bool readMemberElements(std::span<const std::uint8_t> bytes, std::string_view key,
        std::span<const std::size_t> positions, const PositionedElementSink& memberElement);
    const std::string& errorMessage() const { return m_errorMessage; }

private:
    std::string m_errorMessage;
    bool m_readsKeyedArchive { false };
};

} // namespace platform
