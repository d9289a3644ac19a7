/*
 * Checks that the live activity's attributes and content state keep their values as JSON, that
 * malformed text gives no value, and that content states can serve as keys of a hash set.
 */
#include "extensions/shared/WidgetAttributes.h"

#include <gtest/gtest.h>

#include <unordered_set>

namespace vu::test {

using ContentState = VuredUvaraz_WidgetAttributes::ContentState;

TEST(WidgetAttributes, ValuesSurviveTheTripThroughTheirCodingKeys)
{
    ContentState state { .name = "2 Downloads", .count = 2, .totalSize = 5'000'000'000, .currentSize = 1234 };
    auto text = VuredUvaraz_WidgetAttributes::encode(state);
    // The text is compared exactly, so key names and their order are fixed. The total,
    // 5,000,000,000, does not fit in 32 bits and would show a narrowing on the way.
    EXPECT_EQ(text, R"({"name":"2 Downloads","count":2,"totalSize":5000000000,"currentSize":1234})");
    EXPECT_EQ(VuredUvaraz_WidgetAttributes::decodeContentState(text), state);

    VuredUvaraz_WidgetAttributes attributes { "Downloads" };
    EXPECT_EQ(attributes.encode(), R"({"name":"Downloads"})");
    EXPECT_EQ(VuredUvaraz_WidgetAttributes::decode(attributes.encode()), attributes);
}

TEST(WidgetAttributes, AMissingOrWronglyTypedKeyFailsToDecode)
{
    // In order: an absent key, a number given as text, text given as a number, a fraction for a
    // whole number, 2^64 - 1, which is beyond a signed 64-bit value, an array instead of an
    // object, and JSON that breaks off.
    for (const char* text : {
             R"({"name":"a","count":1,"totalSize":2})",
             R"({"name":"a","count":"1","totalSize":2,"currentSize":3})",
             R"({"name":7,"count":1,"totalSize":2,"currentSize":3})",
             R"({"name":"a","count":1.5,"totalSize":2,"currentSize":3})",
             R"({"name":"a","count":1,"totalSize":18446744073709551615,"currentSize":3})",
             R"(["name"])",
             "{",
         }) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(VuredUvaraz_WidgetAttributes::decodeContentState(text));
    }
    EXPECT_FALSE(VuredUvaraz_WidgetAttributes::decode("{}"));
}

TEST(WidgetAttributes, ContentStatesDifferingInOneFieldAreDistinctKeys)
{
    ContentState first { .name = "a", .count = 1, .totalSize = 10, .currentSize = 5 };
    ContentState second = first;
    second.totalSize = 11;
    EXPECT_NE(first, second);
    // first goes in twice and is kept once, which needs equal states to have equal hashes; second
    // differs in totalSize alone and stays separate.
    std::unordered_set<ContentState, VuredUvaraz_WidgetAttributes::ContentStateHash> states { first, second, first };
    EXPECT_EQ(states.size(), 2u);
}

} // namespace vu::test
