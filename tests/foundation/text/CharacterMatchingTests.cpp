#include "foundation/text/CharacterMatching.h"

#include <gtest/gtest.h>

namespace {

TEST(CharacterMatching, TestsTextAgainstAllowedCharacters)
{
    EXPECT_TRUE(vu::containsAllCharacters("0123456789", "2024"));
    EXPECT_TRUE(vu::containsAllCharacters("0123456789", ""));
    EXPECT_FALSE(vu::containsAllCharacters("0123456789", "12a"));
    // Canonically equivalent characters are equal; a base letter alone is not its accented form.
    EXPECT_TRUE(vu::containsAllCharacters("é", "e\u0301"));
    EXPECT_FALSE(vu::containsAllCharacters("e", "e\u0301"));
}

TEST(CharacterMatching, FindsWhereARewritePatternSits)
{
    struct Case {
        std::string_view pattern;
        std::string_view text;
        std::size_t leadingEnd;
        std::size_t trailingLength;
    };
    const Case cases[] = {
        { "*/ref", "a.b/ref/x", 7, 0 }, // each function drops only its own star
        { "/ref*", "a.b/ref/x", 0, 6 }, { "*/zz", "a.b/ref/x", 0, 0 }, { "*", "anything", 0, 0 },
        { "?utm*", "p?utm=1?utm=2", 0, 6 }, // the last occurrence
        { "x*", "abc", 0, 0 }, { "*abc", "ab", 0, 0 },
        { "*é", "cafe\u0301!", 4, 0 }, // counts characters of the text, equal by canonical equivalence
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(vu::leadingWildcardMatchEnd(testCase.pattern, testCase.text), testCase.leadingEnd)
            << testCase.pattern << " in " << testCase.text;
        EXPECT_EQ(vu::trailingWildcardMatchLength(testCase.pattern, testCase.text), testCase.trailingLength)
            << testCase.pattern << " in " << testCase.text;
    }
}

} // namespace
