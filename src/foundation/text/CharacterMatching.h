#pragma once

#include <cstddef>
#include <string_view>

namespace vu {

// Character-wise tests on text. Characters are user-perceived characters, and two of them are
// equal when they are canonically equivalent ("é" precomposed or as "e" and a combining accent).

// True when every character of `text` occurs in `allowedCharacters`; true for the empty text.
bool containsAllCharacters(std::string_view allowedCharacters, std::string_view text);

// Where the source pattern of a rewrite rule sits in a URL text. A leading "*" of the pattern
// (for the first function) or a trailing "*" (for the second) is dropped; the rest is searched
// literally and case-sensitively.
// The number of characters from the start of the text through the end of the first occurrence;
// 0 when there is none.
std::size_t leadingWildcardMatchEnd(std::string_view pattern, std::string_view text);
// The number of characters from the start of the last occurrence to the end of the text; 0 when
// there is none.
std::size_t trailingWildcardMatchLength(std::string_view pattern, std::string_view text);

} // namespace vu
