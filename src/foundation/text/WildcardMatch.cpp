#include "foundation/text/WildcardMatch.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace vu {

namespace {

constexpr std::array<std::uint8_t, 256> makeFoldTable()
{
    std::array<std::uint8_t, 256> table {};
    for (std::size_t byte = 0; byte < table.size(); ++byte)
        table[byte] = static_cast<std::uint8_t>(byte >= 'a' && byte <= 'z' ? byte - 'a' + 'A' : byte);
    return table;
}

constexpr auto kFold = makeFoldTable();

inline bool bytesMatch(char a, char b)
{
    return kFold[static_cast<std::uint8_t>(a)] == kFold[static_cast<std::uint8_t>(b)];
}

constexpr std::size_t kNone = std::string_view::npos;

// One pattern element that consumes exactly one text byte: a literal, "?", a set or an escape.
struct Element {
    std::size_t end; // pattern position after the element
    bool matches;
};

// `lastClose` is the position of the last "]" in the pattern, so that telling a set from an
// unterminated "[" costs nothing: scanning a set's members is paid for by consuming them.
Element matchElement(std::string_view pattern, std::size_t position, std::size_t lastClose, char byte)
{
    char element = pattern[position];
    if (element == '?')
        return { position + 1, true };
    if (element != '[' || lastClose == kNone || lastClose < position)
        return { position + 1, bytesMatch(element, byte) };

    std::size_t close = pattern.find(']', position + 1);
    if (close == position + 1) {
        // "[]" escapes the byte after it; at the end of the pattern there is none to match.
        std::size_t escaped = close + 1;
        if (escaped >= pattern.size())
            return { pattern.size(), false };
        return { escaped + 1, bytesMatch(pattern[escaped], byte) };
    }
    for (std::size_t member = position + 1; member < close; ++member) {
        if (bytesMatch(pattern[member], byte))
            return { close + 1, true };
    }
    return { close + 1, false };
}

// The first text position at or after `t` where the pattern element at `p` can match. Only a
// literal byte is worth looking ahead for; it is what makes "*://host/*" cheap on long URLs.
std::size_t skipToCandidate(
    std::string_view text, std::size_t t, std::string_view pattern, std::size_t p, std::size_t lastClose)
{
    char element = pattern[p];
    if (element == '?' || (element == '[' && lastClose != kNone && lastClose > p))
        return t;
    const std::uint8_t wanted = kFold[static_cast<std::uint8_t>(element)];
    if (wanted < 'A' || wanted > 'Z') {
        // No other case to look for: the library's vectorised search does it.
        auto found = text.find(element, t);
        return found == std::string_view::npos ? text.size() : found;
    }
    while (t < text.size() && kFold[static_cast<std::uint8_t>(text[t])] != wanted)
        ++t;
    return t;
}

} // namespace

bool wildcardMatch(std::string_view text, std::string_view pattern)
{
    if (text.empty())
        return pattern.empty() || pattern == "*";
    if (pattern.empty())
        return false;

    const std::size_t lastClose = pattern.find('[') == kNone ? kNone : pattern.rfind(']');
    std::size_t t = 0;
    std::size_t p = 0;
    // Where to resume after a mismatch: the pattern just after the last star run, and the text
    // byte that run swallows next. Only the last star run needs remembering: any match an
    // earlier run could still allow is covered by letting the last run swallow more.
    std::size_t resumePattern = kNone;
    std::size_t resumeText = 0;

    while (true) {
        if (p < pattern.size() && pattern[p] == '*') {
            std::size_t run = p;
            while (p < pattern.size() && pattern[p] == '*')
                ++p;
            if (p == pattern.size()) {
                // A single trailing star also matches the empty rest; a longer run needs a byte.
                if (t < text.size() || p - run == 1)
                    return true;
            } else {
                resumePattern = p;
                resumeText = skipToCandidate(text, t, pattern, p, lastClose);
                t = resumeText;
                continue;
            }
        } else if (t < text.size() && p < pattern.size()) {
            char element = pattern[p];
            if (element != '?' && element != '[') {
                if (bytesMatch(element, text[t])) {
                    ++p;
                    ++t;
                    continue;
                }
            } else {
                Element matched = matchElement(pattern, p, lastClose, text[t]);
                if (matched.matches) {
                    p = matched.end;
                    ++t;
                    continue;
                }
            }
        } else if (t == text.size() && p == pattern.size()) {
            return true;
        }

        // Mismatch: let the last star run swallow more, up to the next byte where the rest of
        // the pattern could start; the rest is only ever tried against a non-empty remainder.
        if (resumePattern == kNone || resumeText + 1 >= text.size())
            return false;
        resumeText = skipToCandidate(text, resumeText + 1, pattern, resumePattern, lastClose);
        t = resumeText;
        p = resumePattern;
    }
}

bool wildcardMatch(const char* text, const char* pattern)
{
    if (!text || !pattern)
        return false;
    return wildcardMatch(std::string_view(text), std::string_view(pattern));
}

} // namespace vu
