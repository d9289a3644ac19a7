#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Unicode facts about UTF-8 text that the app's text helpers need: user-perceived characters,
// canonical equivalence and character properties. Malformed UTF-8 reads as U+FFFD.

// The grapheme clusters of the text, in order, as views into it.
std::vector<std::string_view> graphemeClusters(std::string_view utf8);

// The text in normalization form C, so that canonically equivalent texts compare equal byte by byte.
std::string normalizedNFC(std::string_view utf8);

// The text in lower case by the Unicode case mapping, the same in every locale (no Turkish
// dotless i). ASCII text takes a fast path.
std::string lowercased(std::string_view utf8);
// The same in upper case ("straße" gives "STRASSE").
std::string uppercased(std::string_view utf8);

// The text with the Unicode case folding, in normalization form C: texts that differ only in
// case ("Straße", "STRASSE") or in how their accents are composed fold to the same bytes.
// ASCII text takes a fast path.
std::string caseFolded(std::string_view utf8);

// Whether `text` contains `term` without regard to case by Unicode rules ("Über uns" contains
// "über"); the empty term is in every text. ASCII texts are compared without allocating.
bool containsIgnoringCase(std::string_view text, std::string_view term);

// The text without white space and line breaks at either end, by the White_Space property
// (no-break spaces included).
std::string_view trimmingWhitespace(std::string_view utf8);

// Reads the code point at `index` and moves `index` past it; malformed input gives U+FFFD and
// moves on by at least one byte. `index` must be below the text's size.
char32_t nextCodePoint(std::string_view utf8, std::size_t& index);
void appendUTF8(std::string& text, char32_t codePoint);

// The White_Space property (blanks, tabs, line and paragraph breaks, no-break spaces).
bool isWhitespaceOrNewline(char32_t);
// U+000A to U+000D, U+0085, U+2028, U+2029.
bool isNewline(char32_t);
// General categories Cc (controls) and Cf (format characters).
bool isControlOrFormat(char32_t);
// General categories Nd, Nl and No: every character that counts as a number, not only 0 to 9.
bool isNumber(char32_t);
// Non-characters, and code points that Unicode 3.2 did not assign.
bool isIllegalCharacter(char32_t);

} // namespace platform
