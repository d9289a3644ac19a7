/*
 * Shortens a title in three stages: cut at the first separator, cut to the allowed number of
 * grapheme clusters with an ellipsis, then drop trailing words until the rest fits. Lengths are
 * counted in grapheme clusters but cuts are made at byte offsets, so a cut does not split a
 * character.
 */
#include "foundation/text/ShortTitle.h"

#include "platform/foundation/UnicodeText.h"

#include <algorithm>
#include <array>
#include <optional>

namespace vu {

namespace {

constexpr std::array<char32_t, 14> kSeparators
    = { U':', U',', U'|', U';', U'@', U'/', U'_', U'\uFF0D', U'\uFE63', U'!', U'?', U'#', U'\u2012', U'-' };

// The byte offset of the first separator, or the text's size.
std::size_t firstSeparator(std::string_view text)
{
    for (std::size_t index = 0; index < text.size();) {
        std::size_t start = index;
        char32_t codePoint = platform::nextCodePoint(text, index);
        if (std::ranges::find(kSeparators, codePoint) != kSeparators.end())
            return start;
    }
    return text.size();
}

std::string_view trimmed(std::string_view text, bool (*isTrimmed)(char32_t))
{
    while (!text.empty()) {
        std::size_t index = 0;
        char32_t first = platform::nextCodePoint(text, index);
        if (!isTrimmed(first))
            break;
        text.remove_prefix(index);
    }
    while (!text.empty()) {
        // Step back to the start of the last code point.
        std::size_t start = text.size() - 1;
        // Bytes of the form 10xxxxxx continue a UTF-8 sequence; skipping them leads back to its
        // first byte.
        while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
            --start;
        std::size_t index = start;
        char32_t last = platform::nextCodePoint(text, index);
        if (!isTrimmed(last))
            break;
        text.remove_suffix(text.size() - start);
    }
    return text;
}

bool isDot(char32_t codePoint) { return codePoint == '.'; }

// The byte offset of the last whitespace character, or nothing.
std::optional<std::size_t> lastWhitespace(std::string_view text)
{
    std::optional<std::size_t> last;
    for (std::size_t index = 0; index < text.size();) {
        std::size_t start = index;
        if (platform::isWhitespaceOrNewline(platform::nextCodePoint(text, index)))
            last = start;
    }
    return last;
}

} // namespace

std::string shortTitle(std::size_t maximumLength, std::string_view text)
{
    if (text.empty())
        return std::string();

    std::string title(text.substr(0, firstSeparator(text)));

    auto characters = platform::graphemeClusters(title);
    if (characters.size() > maximumLength) {
        // The clusters are views into title, so the byte offset has to be taken from them before
        // title changes.
        title.resize(static_cast<std::size_t>(characters[maximumLength].data() - title.data()));
        title += "…";
    }

    std::string_view result = title;
    // The added ellipsis makes the title one character too long, which forces a cut at the last
    // blank. With a maximum of 10, "Hello big world" becomes "Hello big …" and then "Hello big".
    // Each round shortens the view, and without a blank the ellipsis stays.
    while (true) {
        result = trimmed(result, platform::isWhitespaceOrNewline);
        if (platform::graphemeClusters(result).size() <= maximumLength)
            break;
        auto blank = lastWhitespace(result);
        if (!blank)
            break;
        result = result.substr(0, *blank);
    }
    return std::string(trimmed(result, isDot));
}

} // namespace vu
