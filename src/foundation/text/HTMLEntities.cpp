/*
 * Decodes HTML character references and escapes text for HTML. Decoding copies the text between
 * references unchanged and hands each candidate body to appendReference, which either writes the
 * decoded characters or reports failure so that the "&" is kept literally. The two-pass mode first
 * replaces four common references in the whole text and then runs the same decoder over the
 * result. Escaping is a separate single pass over the bytes.
 */
#include "foundation/text/HTMLEntities.h"

#include "foundation/text/HTMLEntityTable.h"
#include "foundation/text/TextReplacement.h"
#include "platform/foundation/UnicodeText.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

namespace vu {

namespace {

// Numeric references to the C1 range mean the Windows-1252 characters at those bytes, as
// browsers read them; 0 marks the bytes Windows-1252 leaves undefined.
constexpr std::array<char32_t, 32> kWindows1252C1 = { 0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6,
    0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017D, 0, 0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC,
    0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178 };

// Zero, surrogates and values past U+10FFFF become the replacement character. Values from 0x80 to
// 0x9F go through the table: 0x80 gives U+20AC, while 0x81 has a 0 there and stays U+0081.
char32_t numericReferenceCodePoint(std::uint64_t value)
{
    if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return U'\uFFFD';
    if (value >= 0x80 && value <= 0x9F && kWindows1252C1[value - 0x80])
        return kWindows1252C1[value - 0x80];
    return static_cast<char32_t>(value);
}

// Decodes the reference whose body (between "&" and ";") is `body` into `output`; false when the
// body is no reference this decoder knows.
bool appendReference(std::string& output, std::string_view body)
{
    // A lone "#" is too short for this branch and goes to the name lookup; "#x" enters it but is
    // refused for having no digits.
    if (body.size() >= 2 && body[0] == '#') {
        bool isHex = body[1] == 'x' || body[1] == 'X';
        std::string_view digits = body.substr(isHex ? 2 : 1);
        if (digits.empty())
            return false;
        std::uint64_t value = 0;
        for (char c : digits) {
            int digit = -1;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (isHex && c >= 'a' && c <= 'f')
                digit = c - 'a' + 10;
            else if (isHex && c >= 'A' && c <= 'F')
                digit = c - 'A' + 10;
            // One wrong character refuses the whole body. Nothing has been written to `output`
            // yet, and the caller relies on that when it writes the "&" itself.
            if (digit < 0)
                return false;
            // Past the last code point the value no longer matters: it reads as U+FFFD.
            if (value <= 0x10FFFF)
                value = value * (isHex ? 16 : 10) + static_cast<std::uint64_t>(digit);
        }
        platform::appendUTF8(output, numericReferenceCodePoint(value));
        return true;
    }
    auto named = namedCharacterReference(body);
    if (!named)
        return false;
    platform::appendUTF8(output, named->first);
    // Some names stand for two code points; a second value of 0 means there is only one.
    if (named->second)
        platform::appendUTF8(output, named->second);
    return true;
}

std::string decodeReferences(std::string_view text)
{
    // The longest named reference is 32 characters; a longer body cannot be one.
    constexpr std::size_t kLongestBody = 40;
    std::string output;
    output.reserve(text.size());
    std::size_t position = 0;
    while (position < text.size()) {
        auto ampersand = text.find('&', position);
        if (ampersand == std::string_view::npos)
            break;
        output.append(text.substr(position, ampersand - position));
        // Stopping at another "&" as well keeps a stray one from swallowing a later reference. In
        // "&x&lt;" the search ends at the second "&", the first is copied literally, and "&lt;" is
        // then decoded on its own.
        auto semicolon = text.find_first_of(";&", ampersand + 1);
        // The test for npos must come first, because the next one indexes the text. The length
        // limit is checked before the body is looked up.
        if (semicolon != std::string_view::npos && text[semicolon] == ';' && semicolon - ampersand - 1 <= kLongestBody
            && appendReference(output, text.substr(ampersand + 1, semicolon - ampersand - 1))) {
            position = semicolon + 1;
            continue;
        }
        output.push_back('&');
        // Moves past the "&" only, so the characters after it are scanned again as ordinary text.
        position = ampersand + 1;
    }
    // Copies what follows the last "&" handled, or the whole text when there was none.
    output.append(text.substr(std::min(position, text.size())));
    return output;
}

} // namespace

std::string decodingHTMLEntities(std::string_view text, HTMLEntityPasses passes)
{
    // The shortest references, such as "&lt;", take four characters, so a shorter text cannot
    // contain one.
    if (text.size() < 4 || text.find('&') == std::string_view::npos)
        return std::string(text);
    if (passes == HTMLEntityPasses::once)
        return decodeReferences(text);
    std::string result(text);
    // Replacing "&amp;" first uncovers references that were escaped once: "&amp;#233;" becomes
    // "&#233;" here and "é" in the final decoding.
    replaceAll(result, "&amp;", "&");
    replaceAll(result, "&lt;", "<");
    replaceAll(result, "&gt;", ">");
    replaceAll(result, "&quot;", "\"");
    if (result.find('&') == std::string::npos || result.find(';') == std::string::npos)
        return result;
    return decodeReferences(result);
}

std::string escapingHTML(std::string_view text, HTMLApostrophe apostrophe)
{
    std::string escaped;
    escaped.reserve(text.size());
    // Going byte by byte is enough for UTF-8, since bytes of multi-byte characters are never equal
    // to these ASCII characters. Output is not read again, so the "&" of a written reference is
    // not escaped twice.
    for (char character : text) {
        switch (character) {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        case '"':
            escaped += "&quot;";
            break;
        case '\'':
            escaped += apostrophe == HTMLApostrophe::escaped ? "&#39;" : "'";
            break;
        default:
            escaped += character;
        }
    }
    return escaped;
}

} // namespace vu
