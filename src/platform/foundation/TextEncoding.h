#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace platform {

// Whether the bytes are well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool isValidUTF8(std::span<const std::uint8_t>);
// The same, a MiB at a time, asking before each part whether the check is given up (a page of a
// hundred MB takes a good part of a second): nothing once it is.
std::optional<bool> isValidUTF8(std::span<const std::uint8_t>, const std::function<bool()>& isGivenUp);

// A character set as web pages, HTTP headers and imported files name it ("utf-8", "windows-1252",
// "Shift_JIS", "latin1"), and the conversion of bytes in it to UTF-8 text.
// Any name makes an encoding: one the converter library does not know decodes nothing, so a
// caller that decodes with it falls back to its own list of likely encodings.
class TextEncoding {
public:
    static TextEncoding named(std::string_view name);

    static TextEncoding utf8();
    static TextEncoding isoLatin1();
    static TextEncoding windowsLatin1();
    static TextEncoding eucJP();
    static TextEncoding shiftJIS();
    static TextEncoding iso2022JP();
    static TextEncoding utf16();
    static TextEncoding ascii();

    // The converter's canonical name when the encoding is known, otherwise the name as given.
    const std::string& name() const { return m_name; }
    bool isKnown() const { return m_isKnown; }

    // The bytes as UTF-8 text, or nothing when they are not valid in this encoding (a byte
    // sequence the encoding does not define is never replaced by a substitute character).
    std::optional<std::string> decode(std::span<const std::uint8_t> bytes) const;
    std::optional<std::string> decode(std::string_view bytes) const;

    // Two names of the same character set ("latin1", "ISO-8859-1") are the same encoding.
    bool operator==(const TextEncoding&) const = default;

private:
    TextEncoding(std::string name, bool isKnown)
        : m_name(std::move(name))
        , m_isKnown(isKnown)
    {
    }

    std::string m_name;
    bool m_isKnown { false };
};

} // namespace platform
