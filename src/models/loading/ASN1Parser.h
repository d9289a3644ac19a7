#pragma once

#include "platform/foundation/TextEncoding.h"

#include "platform/foundation/Value.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace vu {

// The unused-bit count and the remaining content of a BIT STRING.
struct ASN1BitString {
    std::uint8_t unusedBits { 0 };
    platform::Data bytes;

    bool operator==(const ASN1BitString&) const = default;
};

// One value of a parse tree: a list (constructed elements, and every element type that has no
// value of its own), an integer of up to four content bytes, the bytes of a longer integer or
// an OCTET STRING, a BIT STRING, a text (strings, object identifier names, dates) or a Boolean.
// An element of the context-specific class keeps its tag number, so that a certificate's
// optional fields are found by their tags.
class ASN1Value {
public:
    using List = std::vector<ASN1Value>;
    using Storage = std::variant<List, std::int64_t, platform::Data, ASN1BitString, std::string, bool>;

    ASN1Value() = default;
    ASN1Value(Storage storage)
        : m_storage(std::move(storage))
    {
    }

    const List* list() const { return std::get_if<List>(&m_storage); }
    List* list() { return std::get_if<List>(&m_storage); }
    const std::int64_t* integer() const { return std::get_if<std::int64_t>(&m_storage); }
    const platform::Data* bytes() const { return std::get_if<platform::Data>(&m_storage); }
    const ASN1BitString* bitString() const { return std::get_if<ASN1BitString>(&m_storage); }
    const std::string* text() const { return std::get_if<std::string>(&m_storage); }
    const bool* boolean() const { return std::get_if<bool>(&m_storage); }

    const std::optional<std::uint8_t>& contextTag() const { return m_contextTag; }
    void setContextTag(std::optional<std::uint8_t> tag) { m_contextTag = tag; }

    bool operator==(const ASN1Value&) const = default;

private:
    Storage m_storage;
    std::optional<std::uint8_t> m_contextTag;
};

// A small reader of DER that turns one certificate into a tree of plain values. It reads the
// tag number (low five bits) and the constructed bit of each identifier byte; a list of
// exactly one value stands for that value. Malformed input never stops it: the level where
// the fault lies answers nothing and every enclosing level keeps what it had read, so a
// damaged certificate gives a truncated tree.
class ASN1Parser {
public:
    // Deeper nesting is taken for malformed input; a certificate needs fewer than ten levels.
    static constexpr int kMaximumDepth = 32;

    // The bytes are borrowed and must outlive the parser.
    explicit ASN1Parser(std::span<const std::uint8_t> data);
    explicit ASN1Parser(platform::Data&&) = delete;

    // The values of the elements in [offset, offset + length); nothing when that range is
    // malformed. After a failure every later call answers an empty list.
    std::optional<ASN1Value::List> parse(std::size_t offset, std::size_t length);
    // The whole buffer.
    std::optional<ASN1Value::List> parse() { return parse(0, m_data.size()); }

    // The length octets at the cursor; moves the cursor to the first content byte. Nothing
    // when they are malformed or reach past the data.
    std::optional<std::size_t> readLength(std::size_t& cursor) const;
    // The value of a primitive element; nothing when its content is malformed.
    std::optional<ASN1Value> decodeValue(std::uint8_t tagNumber, std::size_t offset, std::size_t length) const;

    bool isAborted() const { return m_abort; }

private:
    std::optional<ASN1Value::List> parse(std::size_t offset, std::size_t length, int depth);

    std::span<const std::uint8_t> m_data;
    bool m_abort { false };
};

using platform::isValidUTF8;

} // namespace vu
