/*
 * Compares texts by user-perceived character instead of by byte. Both inputs of a public function
 * are normalized and split into characters first, and the work is then done on the two resulting
 * lists. Positions and lengths therefore count characters of the normalized text and must not be
 * used as byte offsets into a string. The two wildcard searches share one comparison and differ in
 * direction: one scans from the start, the other from the end.
 */
#include "foundation/text/CharacterMatching.h"

#include "platform/foundation/UnicodeText.h"

#include <algorithm>
#include <string>
#include <vector>

namespace vu {

namespace {

// The characters of a text in a form where equal means canonically equivalent. The views point
// into `storage`, which the caller keeps alive.
std::vector<std::string_view> comparableCharacters(std::string_view text, std::string& storage)
{
    storage = platform::normalizedNFC(text);
    return platform::graphemeClusters(storage);
}

bool matchesAt(
    const std::vector<std::string_view>& text, const std::vector<std::string_view>& pattern, std::size_t position)
{
    // There is no bounds check here: `position` plus the pattern's length must not exceed the
    // text's length, which both search loops ensure.
    return std::equal(pattern.begin(), pattern.end(), text.begin() + static_cast<std::ptrdiff_t>(position));
}

} // namespace

bool containsAllCharacters(std::string_view allowedCharacters, std::string_view text)
{
    // Each list of views needs a string of its own; sharing one would overwrite the characters the
    // first list points at.
    std::string allowedStorage;
    std::string textStorage;
    auto allowed = comparableCharacters(allowedCharacters, allowedStorage);
    for (auto character : comparableCharacters(text, textStorage)) {
        if (std::ranges::find(allowed, character) == allowed.end())
            return false;
    }
    return true;
}

std::size_t leadingWildcardMatchEnd(std::string_view pattern, std::string_view text)
{
    if (pattern.starts_with('*'))
        pattern.remove_prefix(1);
    std::string patternStorage;
    std::string textStorage;
    auto patternCharacters = comparableCharacters(pattern, patternStorage);
    auto textCharacters = comparableCharacters(text, textStorage);
    // A pattern of just "*" is empty by now and gives 0, as a pattern longer than the text does.
    if (patternCharacters.empty() || textCharacters.size() < patternCharacters.size())
        return 0;
    for (std::size_t position = 0; position + patternCharacters.size() <= textCharacters.size(); ++position) {
        if (matchesAt(textCharacters, patternCharacters, position))
            return position + patternCharacters.size();
    }
    return 0;
}

std::size_t trailingWildcardMatchLength(std::string_view pattern, std::string_view text)
{
    if (pattern.ends_with('*'))
        pattern.remove_suffix(1);
    std::string patternStorage;
    std::string textStorage;
    auto patternCharacters = comparableCharacters(pattern, patternStorage);
    auto textCharacters = comparableCharacters(text, textStorage);
    if (patternCharacters.empty() || textCharacters.size() < patternCharacters.size())
        return 0;
    // The size check above keeps this subtraction from wrapping. The condition tests before it
    // decrements, so position 0 is still tried: "b*" in "abcb" starts at position 3 and returns 4
    // - 3 = 1.
    for (std::size_t position = textCharacters.size() - patternCharacters.size() + 1; position-- > 0;) {
        if (matchesAt(textCharacters, patternCharacters, position))
            return textCharacters.size() - position;
    }
    return 0;
}

} // namespace vu
