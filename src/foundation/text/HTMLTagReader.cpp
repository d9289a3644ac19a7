/*
 * Scans HTML text directly, one tag or one run of text per call, without keeping state between
 * calls. A caller walks a document by passing the endPosition of one result as the start of the
 * next read. A tag is bounded first, from its "<" to the next ">", and the word and whitespace
 * helpers then work inside that range. Entities are decoded last, on the cut-out slices, so a
 * quote or bracket written as an entity cannot end a value or a tag.
 */
#include "foundation/text/HTMLTagReader.h"

#include "foundation/text/HTMLEntities.h"
#include "platform/foundation/ASCIIText.h"
#include "platform/foundation/UnicodeText.h"

#include <algorithm>

namespace vu {

namespace {

// The byte length of the whitespace character at `position`, or 0 when there is none.
std::size_t whitespaceLengthAt(std::string_view text, std::size_t position)
{
    auto byte = static_cast<unsigned char>(text[position]);
    // ASCII bytes are settled here without decoding; the range from tab to carriage return also
    // takes in line feed, vertical tab and form feed.
    if (byte < 0x80)
        return byte == ' ' || (byte >= '\t' && byte <= '\r') ? 1 : 0;
    std::size_t next = position;
    char32_t codePoint = platform::nextCodePoint(text, next);
    return platform::isWhitespaceOrNewline(codePoint) ? next - position : 0;
}

std::size_t skipWhitespace(std::string_view text, std::size_t position, std::size_t end)
{
    while (position < end) {
        std::size_t length = whitespaceLengthAt(text, position);
        if (!length)
            break;
        position += length;
    }
    return position;
}

// Reads up to whitespace, `end` or (when `stopsAtEquals`) "=".
std::size_t scanWord(std::string_view text, std::size_t position, std::size_t end, bool stopsAtEquals)
{
    // The bounds test has to come first, because the other two read text[position].
    while (position < end && !(stopsAtEquals && text[position] == '=') && !whitespaceLengthAt(text, position))
        ++position;
    return position;
}

std::string_view withoutOuterQuotes(std::string_view value)
{
    // Each side is stripped on its own, since a value whose closing quote is missing still starts
    // with one. A lone quote becomes empty in the first step, and the second then finds nothing.
    if (value.starts_with('"'))
        value.remove_prefix(1);
    if (value.ends_with('"'))
        value.remove_suffix(1);
    return value;
}

} // namespace

std::optional<std::size_t> positionOfCharacter(std::string_view text, char character, std::size_t start)
{
    if (start >= text.size())
        return std::nullopt;
    auto found = text.find(character, start);
    if (found == std::string_view::npos)
        return std::nullopt;
    return found;
}

std::optional<std::size_t> positionOfNonWhitespace(std::string_view text, std::size_t start)
{
    if (start >= text.size())
        return std::nullopt;
    std::size_t position = skipWhitespace(text, start, text.size());
    if (position >= text.size())
        return std::nullopt;
    return position;
}

std::optional<HTMLTag> parseHTMLTag(std::string_view text, std::size_t start, HTMLEntityPasses passes)
{
    auto open = positionOfCharacter(text, '<', start);
    if (!open)
        return std::nullopt;
    auto close = positionOfCharacter(text, '>', *open + 1);
    if (!close)
        return std::nullopt;
    const std::size_t end = *close;

    HTMLTag tag;
    std::size_t position = *open + 1;
    std::size_t nameEnd = scanWord(text, position, end, false);
    tag.name = platform::asciiLowercased(text.substr(position, nameEnd - position));
    position = nameEnd;

    // Each round consumes at least one byte, so the loop ends: either the name is not empty, or
    // the scan stopped at a "=" that is consumed below.
    while (position < end) {
        position = skipWhitespace(text, position, end);
        if (position >= end)
            break;
        std::size_t attributeNameEnd = scanWord(text, position, end, true);
        std::string name = platform::asciiLowercased(text.substr(position, attributeNameEnd - position));
        position = attributeNameEnd;

        std::string_view value;
        std::size_t equals = skipWhitespace(text, position, end);
        if (equals < end && text[equals] == '=') {
            position = skipWhitespace(text, equals + 1, end);
            // The search runs over the whole text, so the quote found may lie behind this tag. The
            // comparison with end rejects that case and npos alike, and the value is then read as
            // a plain word: <a x="1 2> gives x the value 1 and an attribute "2" without a value.
            std::size_t closingQuote
                = position < end && text[position] == '"' ? text.find('"', position + 1) : std::string_view::npos;
            if (closingQuote < end) {
                value = text.substr(position + 1, closingQuote - position - 1);
                position = closingQuote + 1;
            } else {
                std::size_t valueEnd = scanWord(text, position, end, false);
                value = withoutOuterQuotes(text.substr(position, valueEnd - position));
                position = valueEnd;
            }
        }
        // A value without a name, as in <a ="x">, is skipped; of two attributes with the same name
        // the later one stays.
        if (!name.empty())
            tag.attributes[name] = decodingHTMLEntities(value, passes);
    }
    tag.endPosition = end + 1;
    return tag;
}

HTMLText readHTMLText(std::string_view text, std::size_t start, HTMLEntityPasses passes)
{
    // substr throws when its start is past the end, so a start beyond the text is clamped and
    // gives an empty result.
    start = std::min(start, text.size());
    std::size_t end = positionOfCharacter(text, '<', start).value_or(text.size());
    return { decodingHTMLEntities(text.substr(start, end - start), passes), end };
}

} // namespace vu
