// Fuzzes the wildcard matcher against a literal, recursive reading of its rules. The input is
// text, a NUL byte, then the pattern.
#include "foundation/text/WildcardMatch.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

bool bytesMatch(char a, char b)
{
    // Only the ASCII letters a to z are folded, by hand, so the result doesn't depend on the
    // locale and every other byte must be equal.
    auto fold = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
    return fold(a) == fold(b);
}

// The rules as written: walk the pattern element by element, recurse at every star run.
// Exponential in the number of star runs, so only small inputs reach it.
bool referenceMatch(std::string_view text, std::string_view pattern)
{
    if (text.empty() && pattern.empty())
        return true;
    // Empty text matches the empty pattern or a single star; "**" against empty text falls through
    // to the next test and fails.
    if (pattern == "*")
        return true;
    if (text.empty() || pattern.empty())
        return false;
    std::size_t t = 0;
    std::size_t p = 0;
    while (true) {
        if (p < pattern.size() && pattern[p] == '*') {
            while (p < pattern.size() && pattern[p] == '*')
                ++p;
            if (p == pattern.size())
                return true;
            // What is left of the pattern is neither empty nor led by a star here, so it can't
            // match empty text and the empty suffix needs no try.
            for (; t < text.size(); ++t) {
                if (referenceMatch(text.substr(t), pattern.substr(p)))
                    return true;
            }
            return false;
        }
        if (p == pattern.size())
            return false; // text remains
        bool consumed = false;
        bool restart = false;
        char element = pattern[p];
        if (element == '?') {
            consumed = true;
            ++p;
        } else if (element == '[' && pattern.find(']', p + 1) != std::string_view::npos) {
            std::size_t close = pattern.find(']', p + 1);
            // An empty pair takes the byte after it literally: "[]*" matches only a star. With
            // nothing after the pair the match fails.
            if (close == p + 1) {
                if (close + 1 >= pattern.size())
                    return false;
                consumed = bytesMatch(pattern[close + 1], text[t]);
                p = close + 2;
            } else {
                // Members are single bytes, compared without case, and there are no ranges:
                // "[a-c]" takes a, a hyphen or c, but not b.
                for (std::size_t member = p + 1; member < close; ++member)
                    consumed = consumed || bytesMatch(pattern[member], text[t]);
                p = close + 1;
                restart = true;
            }
        } else {
            consumed = bytesMatch(element, text[t]);
            ++p;
        }
        if (!consumed)
            return false;
        ++t;
        if (restart)
            return referenceMatch(text.substr(t), pattern.substr(p));
        // Returning here keeps t below text.size() at the top of the loop, which the reads of
        // text[t] need. With the text "a", the pattern "a*" matches but "a**" doesn't.
        if (t == text.size())
            return p == pattern.size() || pattern.substr(p) == "*";
    }
}

std::size_t starRuns(std::string_view pattern)
{
    std::size_t runs = 0;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '*' && (i == 0 || pattern[i - 1] != '*'))
            ++runs;
    }
    return runs;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view input(reinterpret_cast<const char*>(data), size);
    auto separator = input.find('\0');
    if (separator == std::string_view::npos)
        return 0;
    std::string_view text = input.substr(0, separator);
    std::string_view pattern = input.substr(separator + 1);
    bool matches = vu::wildcardMatch(text, pattern);
    // The matcher has already run on input of any size; the limits hold back only the slow
    // reference, which the && reaches last.
    if (text.size() <= 64 && pattern.size() <= 64 && starRuns(pattern) <= 5 && matches != referenceMatch(text, pattern))
        __builtin_trap();
    return 0;
}
