#include "platform/foundation/RegularExpression.h"

#include <gtest/gtest.h>

namespace platform {

TEST(RegularExpression, SearchesAnywhereCaseSensitivelyInTheTextsCharacters)
{
    struct Case {
        const char* pattern;
        const char* text;
        bool matches;
    };
    const Case cases[] = {
        { "a\\.example", "https://a.example/", true },
        { "a\\.example", "https://aXexample/", false },
        { "^https://", "https://a.example/", true },
        { "^a", "https://a.example/", false },
        { "EXAMPLE", "https://a.example/", false },
        { "b\u00fccher", "https://b\u00fccher.example/", true },
        { "^.{5}$", "\u00e9\u00e9\u00e9\u00e9\u00e9", true },
        { "\\d+", "page-42", true },
    };
    for (auto& entry : cases) {
        auto expression = RegularExpression::create(entry.pattern);
        ASSERT_TRUE(expression) << entry.pattern;
        EXPECT_EQ(expression->hasMatch(entry.text), entry.matches) << entry.pattern << " in " << entry.text;
        RegularExpressionSubject subject(entry.text);
        EXPECT_EQ(expression->hasMatch(subject), entry.matches) << entry.pattern << " in " << entry.text;
    }
    for (auto* broken : { "a[b", "(a", "*a", "a{2,1}" })
        EXPECT_FALSE(RegularExpression::create(broken)) << broken;
}

// A pattern that backtracks without end (as an imported exception rule may) must not hold the
// thread: past its time it counts as no match, and the expression goes on working.
TEST(RegularExpression, ASearchThatBacktracksWithoutEndStopsAsNoMatch)
{
    auto catastrophic = RegularExpression::create("(a+)+$");
    ASSERT_TRUE(catastrophic);
    auto address = "https://example.org/?q=" + std::string(5000, 'a') + "!";
    EXPECT_TRUE(catastrophic->hasMatch("https://example.org/aaa"));
    EXPECT_FALSE(catastrophic->hasTimedOut()) << "a search that ends in time";
    EXPECT_FALSE(catastrophic->hasMatch(address));
    EXPECT_TRUE(catastrophic->hasTimedOut());
    RegularExpressionSubject subject(address);
    EXPECT_FALSE(catastrophic->hasMatch(subject));
    EXPECT_TRUE(catastrophic->hasMatch("https://example.org/aaa"));
}

} // namespace platform
