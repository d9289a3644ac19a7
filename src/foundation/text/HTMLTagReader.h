#pragma once

#include "foundation/text/HTMLEntities.h"

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace vu {

// A small scanner for the HTML the browser reads itself (bookmark files, the app's history
// pages) without a full HTML parser. Positions are byte offsets into the UTF-8 text; every
// character the scanner looks for is ASCII, so a position never falls inside a character.

struct HTMLTag {
    std::string name; // lower-cased; keeps a "/" ("</DL>" gives "/dl", "<br/>" gives "br/")
    std::map<std::string, std::string> attributes; // lower-cased names, values as written, entities decoded
    std::size_t endPosition { 0 }; // just after the tag's ">"

    bool operator==(const HTMLTag&) const = default;
};

// The next tag at or after `start`; nothing when no "<" follows, or no ">" after it.
// Attribute values end at whitespace or ">", except that a value in double quotes is read
// whole up to its closing quote; blanks around "=" are allowed. `passes` decodes the values.
std::optional<HTMLTag> parseHTMLTag(
    std::string_view text, std::size_t start, HTMLEntityPasses passes = HTMLEntityPasses::twice);

struct HTMLText {
    std::string text; // entities decoded
    std::size_t endPosition { 0 }; // of the next "<", or the end of the text

    bool operator==(const HTMLText&) const = default;
};

// The text from `start` up to the next tag.
HTMLText readHTMLText(std::string_view text, std::size_t start, HTMLEntityPasses passes = HTMLEntityPasses::twice);

// The first position at or after `start` that holds `character`.
std::optional<std::size_t> positionOfCharacter(std::string_view text, char character, std::size_t start);
// The first position at or after `start` whose character is not whitespace (newlines included).
std::optional<std::size_t> positionOfNonWhitespace(std::string_view text, std::size_t start);

} // namespace vu
