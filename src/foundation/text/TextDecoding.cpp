/*
 * Turns raw bytes into UTF-8 text, trying the requested encoding first and a fixed list of others
 * after it. The percent decoder first collects its result as bytes and then sends them through the
 * same path, so its escapes benefit from the fallbacks too. The charset lookup supplies an
 * encoding that callers can pass to either.
 */
#include "foundation/text/TextDecoding.h"

#include "platform/foundation/ASCIIText.h"
#include "platform/foundation/UnicodeText.h"

#include <array>

namespace vu {

namespace {

std::array<platform::TextEncoding, 8> fallbackEncodings()
{
    // The order decides the result, because the first encoding that accepts the bytes wins.
    return { platform::TextEncoding::utf8(), platform::TextEncoding::isoLatin1(),
        platform::TextEncoding::windowsLatin1(), platform::TextEncoding::eucJP(), platform::TextEncoding::shiftJIS(),
        platform::TextEncoding::iso2022JP(), platform::TextEncoding::utf16(), platform::TextEncoding::ascii() };
}

bool isSingleHexDigit(std::string_view character) { return character.size() == 1 && isHexDigitString(character); }

} // namespace

std::optional<std::string> decodeText(std::span<const std::uint8_t> data, const platform::TextEncoding& encoding)
{
    if (auto text = encoding.decode(data))
        return text;
    // Built once, on the first call that needs a fallback, and shared by later calls.
    static const auto fallbacks = fallbackEncodings();
    for (const auto& fallback : fallbacks) {
        if (fallback == encoding)
            continue;
        if (auto text = fallback.decode(data))
            return text;
    }
    return std::nullopt;
}

std::optional<std::string> decodeText(std::string_view data, const platform::TextEncoding& encoding)
{
    return decodeText(std::span(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()), encoding);
}

std::optional<platform::TextEncoding> encodingFromContentType(std::string_view contentType)
{
    constexpr std::string_view kParameter = "charset=";
    auto start = contentType.find(kParameter);
    if (start == std::string_view::npos)
        return std::nullopt;
    std::string_view name = contentType.substr(start + kParameter.size());
    // When the character is not found, find gives npos and substr keeps the whole rest.
    // "text/html; charset=utf-8; x=1" is cut to "utf-8".
    name = name.substr(0, name.find(';'));
    name = name.substr(0, name.find(' '));
    return platform::TextEncoding::named(name);
}

bool isHexDigitString(std::string_view text)
{
    if (text.empty())
        return false;
    for (char c : text) {
        bool isDigit = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!isDigit)
            return false;
    }
    return true;
}

std::string percentDecodedText(std::string_view text, const platform::TextEncoding& encoding)
{
    if (text.find('%') == std::string_view::npos)
        return std::string(text);

    // Characters, not bytes: an escape needs two single-character hex digits after the "%", and
    // a character made of several code points is dropped whole.
    auto characters = platform::graphemeClusters(text);
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t index = 0; index < characters.size(); ++index) {
        std::string_view character = characters[index];
        if (character == "%") {
            // Both digits must exist: for "%41" the index is 0 and 2 < 3 holds, giving 4 * 16 + 1
            // = 65, the letter "A". A decoded byte is not examined again, so "%2541" gives "%41".
            if (index + 2 < characters.size() && isSingleHexDigit(characters[index + 1])
                && isSingleHexDigit(characters[index + 2])) {
                bytes.push_back(static_cast<char>(platform::asciiHexDigitValue(characters[index + 1][0]) * 16
                    + platform::asciiHexDigitValue(characters[index + 2][0])));
                index += 2;
                continue;
            }
            bytes.push_back('%');
            continue;
        }
        // CR LF forms a single grapheme cluster of two bytes, which the one-byte test below would
        // drop.
        if (character == "\r\n") {
            bytes.push_back('\n');
            continue;
        }
        if (character.size() == 1 && static_cast<unsigned char>(character[0]) < 0x80)
            bytes.push_back(character[0]);
    }
    // Decoding waits until all bytes are collected, since one character can span several escapes,
    // such as "%C3%A9" in UTF-8.
    return decodeText(bytes, encoding).value_or(std::string());
}

} // namespace vu
