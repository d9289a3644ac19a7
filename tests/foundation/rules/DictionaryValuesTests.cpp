/*
 * Pins down which dictionary values are read as integers and which as arrays. The integer cases
 * form a table: each value is stored under "k", read back with intValue() and compared with the
 * last column, where nullopt stands for a refusal. Missing keys are checked separately for both
 * readers.
 */
#include "foundation/rules/DictionaryValues.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vu::test {

namespace {

TEST(DictionaryValues, IntValueReadsIntegersRealsAndStrictDecimalTexts)
{
    struct Case {
        const char* name;
        platform::Value value;
        std::optional<std::int64_t> expected;
    };
    // Reals are cut towards zero, so -3.9 gives -3 and not -4. Texts must consist of digits with
    // at most one sign in front. 9223372036854775808 is one more than the largest std::int64_t and
    // is refused, yet the same digits with a minus are exactly the lowest value and must pass;
    // parsing them as a positive number and negating afterwards would break that row.
    const Case cases[] = {
        { "integer", platform::Value(42), 42 },
        { "real truncated", platform::Value(3.9), 3 },
        { "negative real truncated", platform::Value(-3.9), -3 },
        { "plain digits", platform::Value("42"), 42 },
        { "plus sign", platform::Value("+7"), 7 },
        { "minus sign", platform::Value("-3"), -3 },
        { "leading space", platform::Value(" 5"), std::nullopt },
        { "trailing letter", platform::Value("5a"), std::nullopt },
        { "decimal point", platform::Value("4.2"), std::nullopt },
        { "lone sign", platform::Value("+"), std::nullopt },
        { "two signs", platform::Value("+-5"), std::nullopt },
        { "empty text", platform::Value(""), std::nullopt },
        { "beyond 64 bits", platform::Value("9223372036854775808"), std::nullopt },
        { "lowest 64-bit", platform::Value("-9223372036854775808"), std::numeric_limits<std::int64_t>::min() },
        { "infinite real", platform::Value(std::numeric_limits<double>::infinity()), std::nullopt },
        { "not a number", platform::Value(std::nan("")), std::nullopt },
        { "real beyond 64 bits", platform::Value(1e19), std::nullopt },
        { "boolean", platform::Value(true), std::nullopt },
        { "array", platform::Value(platform::Array { platform::Value(1) }), std::nullopt },
        { "dictionary", platform::Value(platform::Dictionary {}), std::nullopt },
    };
    for (const auto& testCase : cases) {
        // Names the failing row in the message, as all rows share one expectation.
        SCOPED_TRACE(testCase.name);
        EXPECT_EQ(intValue("k", { { "k", testCase.value } }), testCase.expected);
    }
    EXPECT_EQ(intValue("missing", { { "k", platform::Value(1) } }), std::nullopt);
}

TEST(DictionaryValues, ArrayValueAnswersOnlyArrays)
{
    platform::Array mixed { platform::Value(1), platform::Value("a") };
    // The elements of "list" differ in type, which must not matter, and a text gets the same
    // answer as a missing key.
    platform::Dictionary dictionary { { "list", platform::Value(mixed) }, { "text", platform::Value("a") } };
    EXPECT_EQ(arrayValue("list", dictionary), mixed);
    EXPECT_EQ(arrayValue("text", dictionary), std::nullopt);
    EXPECT_EQ(arrayValue("missing", dictionary), std::nullopt);
}

} // namespace

} // namespace vu::test
