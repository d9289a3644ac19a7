/*
 * Walks UTF-8 text one code point at a time and copies it, writing as hex escapes the bytes a
 * terminal might act on or cannot read. A backslash is doubled, so an escape in the result can be
 * told from the same characters in the input.
 */
#include "platform/foundation/TerminalText.h"

#include "platform/foundation/UnicodeText.h"

#include <fmt/core.h>

namespace platform {

namespace {

    void appendEscapedBytes(std::string& result, std::string_view bytes)
    {
        for (unsigned char byte : bytes)
            result += fmt::format("\\x{:02x}", byte);
    }

    bool isTerminalControl(char32_t codePoint)
    {
        return codePoint < 0x20 || (codePoint >= 0x7F && codePoint <= 0x9F);
    }

} // namespace

std::string terminalSafe(std::string_view text)
{
    std::string result;
    result.reserve(text.size());
    std::size_t index = 0;
    while (index < text.size()) {
        std::size_t start = index;
        char32_t codePoint = nextCodePoint(text, index);
        auto bytes = text.substr(start, index - start);
        // Malformed UTF-8 reads as U+FFFD; a real U+FFFD takes three bytes.
        bool isMalformed = codePoint == 0xFFFD && bytes != "\xEF\xBF\xBD";
        // Every byte of the code point is escaped: U+009B, two bytes in UTF-8, becomes "\xc2\x9b".
        if (isMalformed || isTerminalControl(codePoint))
            appendEscapedBytes(result, bytes);
        else if (codePoint == '\\')
            result += "\\\\";
        else
            result += bytes;
    }
    return result;
}

} // namespace platform
