#include "foundation/text/WildcardMatch.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct MatchCase {
    std::string_view text;
    std::string_view pattern;
    bool matches;
};

const MatchCase kMatchCases[] = {
    // Empty text and empty pattern.
    { "", "", true },
    { "", "*", true },
    { "", "**", false },
    { "", "?", false },
    { "", "a", false },
    { "a", "", false },
    // Bytes, ASCII case.
    { "ABC", "abc", true },
    { "abc", "abd", false },
    { "ä", "?", false },
    { "ä", "??", true },
    { "Ä", "ä", false }, // letters outside ASCII compare exactly
    // Stars at the end: one may match nothing, a run needs a byte.
    { "a", "a*", true },
    { "a", "a**", false },
    { "ab", "a**", true },
    { "a", "[ab]*", true },
    { "a", "[ab]**", false },
    { "abc", "abc*", true },
    { "abc", "abc**", false },
    { "abcd", "abc**", true },
    { "abc", "abc?", false },
    { "ab", "a*b**", false },
    { "abx", "a*b**", true },
    // Stars in front and in the middle.
    { "abc", "*c", true },
    { "abc", "*b", false },
    { "abc", "*b*", true },
    { "abcabd", "*abd", true },
    { "abcabd", "a*b*d", true },
    { "abcabe", "a*b*d", false },
    { "x.y.z/p", "*.y.z/*", true },
    { "y.z", "*.y.z", false },
    // Sets: literal members, no ranges, no negation.
    { "-", "[a-c]", true },
    { "b", "[a-c]", false },
    { "!", "[!a]", true },
    { "b", "[!a]", false },
    { "B", "[ab]", true },
    { "*", "[*?]", true },
    { "x", "[*?]", false },
    // "[]" escapes the byte after it; an unterminated "[" is literal.
    { "*", "[]*", true },
    { "x", "[]*", false },
    { "?", "[]?", true },
    { "[", "[[]", true },
    { "]", "[]]", true },
    { "[abc", "[abc", true },
    { "a", "a[]", false },
    { "ab", "a[]", false },
    // Typical site patterns.
    { "https://www.example.com/page", "*://*.example.com/*", true },
    { "https://example.com/page", "*://*.example.com/*", false },
    { "HTTPS://WWW.EXAMPLE.COM/", "*://www.example.com/*", true },
    { "https://evil.com/www.example.com/", "*://www.example.com/*", false },
    { "document.pdf", "*.pdf", true },
    { "document.pdf.exe", "*.pdf", false },
};

TEST(WildcardMatch, MatchesTheTableOfCases)
{
    for (const auto& testCase : kMatchCases) {
        EXPECT_EQ(vu::wildcardMatch(testCase.text, testCase.pattern), testCase.matches)
            << "text '" << testCase.text << "' pattern '" << testCase.pattern << "'";
    }
}

TEST(WildcardMatch, AbsentTextOrPatternNeverMatches)
{
    EXPECT_FALSE(vu::wildcardMatch(nullptr, "*"));
    EXPECT_FALSE(vu::wildcardMatch("a", nullptr));
    EXPECT_FALSE(vu::wildcardMatch(static_cast<const char*>(nullptr), nullptr));
    EXPECT_TRUE(vu::wildcardMatch("abc", "a*"));
}

// A matcher that backtracks by recursion takes time exponential in the number of stars here;
// this one finishes at once. The test fails by hanging, not by a timer.
TEST(WildcardMatch, PatternsWithManyStarsDoNotBacktrackExponentially)
{
    std::string text(20000, 'a');
    std::string pattern;
    for (int run = 0; run < 200; ++run)
        pattern += "*a";
    pattern += "*b";
    EXPECT_FALSE(vu::wildcardMatch(text, pattern));
    text += 'b';
    EXPECT_TRUE(vu::wildcardMatch(text, pattern));

    std::string brackets(5000, '[');
    EXPECT_TRUE(vu::wildcardMatch(brackets, brackets));
}

} // namespace
