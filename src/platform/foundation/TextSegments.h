#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The text's sentences by the Unicode sentence rules, as views into it (each with the spaces
// and line break that end it).
std::vector<std::string_view> sentences(std::string_view utf8);

// The text's paragraphs: the pieces between paragraph separators (LF, CR, CR LF, U+0085,
// U+2029), without the separators; empty pieces included.
std::vector<std::string_view> paragraphs(std::string_view utf8);

// The text without the characters that are no word characters (letters, marks, digits, connector
// punctuation and the joiners are word characters), as a regular expression's "\W" matches them.
std::string wordCharacters(std::string_view utf8);

} // namespace platform
