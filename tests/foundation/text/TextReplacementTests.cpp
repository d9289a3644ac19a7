#include "foundation/text/TextReplacement.h"

#include <gtest/gtest.h>

namespace {

TEST(TextReplacement, ReplacesEveryOccurrenceOnceFromLeftToRight)
{
    struct Case {
        const char* text;
        const char* from;
        const char* to;
        const char* replaced;
    };
    const Case cases[] = {
        { "a %@ b %@", "%@", "x", "a x b x" },
        { "aaa", "aa", "b", "ba" }, // left to right, no overlaps
        { "#&#", "#", "##", "##&##" }, // a replacement is not searched again
        { "abc", "", "x", "abc" }, // an empty pattern changes nothing
        { "abc", "d", "x", "abc" },
        { "#Auth#", "#Auth#", "", "" },
    };
    for (const auto& testCase : cases) {
        std::string text = testCase.text;
        vu::replaceAll(text, testCase.from, testCase.to);
        EXPECT_EQ(text, testCase.replaced) << testCase.text << " / " << testCase.from;
    }
}

} // namespace
