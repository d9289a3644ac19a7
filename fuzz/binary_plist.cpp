// Fuzzes the binary property-list reader. Whatever it reads must write, and what is written must
// read back and write again to the same bytes (byte comparison, so that NaNs compare too), also
// when streamed in pieces. Read element by element, a file gives the same array, and fails
// wherever the whole read fails; read in two passes over a member of its elements ("filters", as
// the filter store reads its groups), it gives the same elements and members too, reals and dates
// compared bit for bit.
#include "platform/foundation/BinaryPropertyListReader.h"
#include "platform/foundation/BinaryPropertyListWriter.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace {

// The writer refuses NUL characters that the format itself allows in strings.
bool holdsNul(const platform::Value& value)
{
    if (auto* text = value.string())
        return text->find('\0') != std::string::npos;
    if (auto* elements = value.array()) {
        for (auto& element : *elements) {
            if (holdsNul(element))
                return true;
        }
    }
    if (auto* entries = value.dictionary()) {
        for (auto& [key, member] : *entries) {
            if (key.find('\0') != std::string::npos || holdsNul(member))
                return true;
        }
    }
    return false;
}

// Equal as the reader means it: reals and dates are the same bits, so that a NaN that two reads
// took from the same bytes compares equal too, which the value's own comparison never finds.
bool readsTheSame(const platform::Value& one, const platform::Value& other)
{
    if (one.type() != other.type())
        return false;
    switch (one.type()) {
    case platform::Value::Type::Real:
        return std::bit_cast<std::uint64_t>(one.realValue()) == std::bit_cast<std::uint64_t>(other.realValue());
    case platform::Value::Type::Date:
        return std::bit_cast<std::uint64_t>(one.dateValue().timeIntervalSinceReferenceDate())
            == std::bit_cast<std::uint64_t>(other.dateValue().timeIntervalSinceReferenceDate());
    case platform::Value::Type::Array:
        return std::ranges::equal(*one.array(), *other.array(), readsTheSame);
    case platform::Value::Type::Dictionary:
        return std::ranges::equal(*one.dictionary(), *other.dictionary(), [](auto& entry, auto& otherEntry) {
            return entry.first == otherEntry.first && readsTheSame(entry.second, otherEntry.second);
        });
    case platform::Value::Type::Null:
    case platform::Value::Type::String:
    case platform::Value::Type::Integer:
    case platform::Value::Type::Boolean:
    case platform::Value::Type::Data:
        return one == other;
    }
    return false;
}

// The pieces of a streamed write, each put where it goes; nothing if a piece overlaps another.
std::optional<platform::Data> writeStreamed(platform::BinaryPropertyListWriter& writer, const platform::Value& value)
{
    platform::Data bytes;
    std::vector<bool> written;
    bool overlaps = false;
    bool complete = writer.write(value, [&](std::uint64_t offset, std::span<const std::uint8_t> piece) {
        if (bytes.size() < offset + piece.size()) {
            bytes.resize(offset + piece.size());
            written.resize(bytes.size());
        }
        std::copy(piece.begin(), piece.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
        for (std::size_t index = offset; index < offset + piece.size(); ++index) {
            overlaps = overlaps || written[index];
            written[index] = true;
        }
        return true;
    });
    if (!complete || overlaps || !std::ranges::all_of(written, [](bool byte) { return byte; }))
        return std::nullopt;
    return bytes;
}

// The elements with their member "filters" left out, then that member's elements: together what
// the whole read gave.
bool readsInTwoPasses(platform::BinaryPropertyListReader& reader, std::span<const std::uint8_t> bytes, const platform::Array& whole)
{
    platform::Array elements;
    std::vector<std::size_t> positions;
    std::vector<std::size_t> leftOut;
    bool first = reader.readElementsLeavingOut(bytes, "filters", [&](std::size_t position, platform::Value element, std::size_t count) {
        positions.push_back(position);
        elements.push_back(std::move(element));
        leftOut.push_back(count);
        return true;
    });
    if (!first || elements.size() != whole.size())
        return false;
    bool second = reader.readMemberElements(bytes, "filters", positions, [&](std::size_t position, platform::Value element, std::size_t) {
        auto* entries = position < elements.size() ? elements[position].dictionary() : nullptr;
        auto found = entries ? entries->find("filters") : platform::Dictionary::iterator {};
        if (!entries || found == entries->end() || !found->second.array())
            return false;
        found->second.array()->push_back(std::move(element));
        return true;
    });
    if (!second || !std::ranges::equal(elements, whole, readsTheSame))
        return false;
    // What the first pass said each element left out is what the second read of it.
    for (std::size_t position = 0; position < elements.size(); ++position) {
        auto* entries = elements[position].dictionary();
        auto found = entries ? entries->find("filters") : platform::Dictionary::iterator {};
        bool hasArray = entries && found != entries->end() && found->second.array();
        if (leftOut[position] != (hasArray ? found->second.array()->size() : 0))
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    platform::BinaryPropertyListReader reader;
    platform::Array elements;
    bool readByElement = reader.readElements(std::span(data, size), [&](platform::Value element, std::size_t count) {
        if (count > size)
            __builtin_trap();
        elements.push_back(std::move(element));
    });
    auto value = reader.read(std::span(data, size));
    if (!value) {
        if (reader.errorMessage().empty() || readByElement)
            __builtin_trap();
        return 0;
    }
    if (readByElement != value->isArray())
        __builtin_trap();
    if (readByElement && !readsInTwoPasses(reader, std::span(data, size), *value->array()))
        __builtin_trap();

    platform::BinaryPropertyListWriter writer;
    auto written = writer.write(*value);
    if (!written) {
        if (!holdsNul(*value))
            __builtin_trap();
        return 0;
    }
    if (readByElement && writer.write(platform::Value(std::move(elements))) != written)
        __builtin_trap();
    auto again = reader.read(*written);
    if (!again)
        __builtin_trap();
    auto rewritten = writer.write(*again);
    if (!rewritten || *rewritten != *written)
        __builtin_trap();
    auto streamed = writeStreamed(writer, *value);
    if (!streamed || *streamed != *written)
        __builtin_trap();
    return 0;
}
