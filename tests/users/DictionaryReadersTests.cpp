/*
 * Fixes how values of mixed types are read from a dictionary as numbers, flags and texts. There
 * are two families of readers with different rules: dictionaryInt gives nothing for true, while
 * intValueForKey gives 1. The tables store one value at a time under the key "k" and run several
 * readers on it, so differences between them show side by side.
 */
#include "users/DictionaryReaders.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vu::test {

namespace {

    using platform::Dictionary;
    using platform::Value;

    TEST(DictionaryReaders, ReadNumbersFromEveryTypeAValueMayArriveAs)
    {
        struct Case {
            Value value;
            // No case really holds 7, so a 7 here always means that the fallback was used.
            double expected; // with the fallback 7
            // Differs from the plain reader for booleans: that one turns true into 1.0, this one
            // gives nothing.
            std::optional<double> optional;
        };
        // Text counts only if all of it is a number, so spaces on either side and "12abc" fail,
        // while exponents and hexadecimal work. Infinity and NaN are refused as text and infinity
        // also as a number; "1e999" fails because it is beyond the range of a double. The text
        // with an explicit length of 2 keeps its zero byte, which counts as a stray character
        // after the 5.
        const Case cases[] = {
            { 12.5, 12.5, 12.5 },
            { 300, 300.0, 300.0 },
            { true, 1.0, std::nullopt },
            { false, 0.0, std::nullopt },
            { "12.5", 12.5, 12.5 },
            { "-3", -3.0, -3.0 },
            { "1e3", 1000.0, 1000.0 },
            { "0x10", 16.0, 16.0 },
            { "true", 7.0, std::nullopt },
            { "", 7.0, std::nullopt },
            { " 5", 7.0, std::nullopt },
            { "5 ", 7.0, std::nullopt },
            { "12abc", 7.0, std::nullopt },
            { "inf", 7.0, std::nullopt },
            { "-Infinity", 7.0, std::nullopt },
            { "nan", 7.0, std::nullopt },
            { "1e999", 7.0, std::nullopt },
            { std::string("5\0", 2), 7.0, std::nullopt },
            { std::numeric_limits<double>::infinity(), 7.0, std::nullopt },
            { platform::Array {}, 7.0, std::nullopt },
        };
        for (auto& testCase : cases) {
            Dictionary dictionary { { "k", testCase.value } };
            SCOPED_TRACE(testCase.value.isString() ? std::string(*testCase.value.string()) : "non-text");
            EXPECT_EQ(dictionaryDouble("k", dictionary, 7), testCase.expected);
            EXPECT_EQ(dictionaryOptionalDouble("k", dictionary), testCase.optional);
        }
    }

    TEST(DictionaryReaders, MissingKeyGivesTheFallback)
    {
        EXPECT_EQ(dictionaryDouble("k", {}, 4), 4);
        // A dictionary that holds only other keys behaves like an empty one.
        EXPECT_EQ(dictionaryDouble("k", { { "other", 1 } }, 4), 4);
        EXPECT_FALSE(dictionaryOptionalDouble("k", {}));
    }

    TEST(DictionaryReaders, FlagsAndIntegersFollowTheRecordRules)
    {
        struct Case {
            Value value;
            bool flag;
            std::optional<std::int64_t> integer;
        };
        // Reals are cut, not rounded, so 2.9 gives 2. The word true is accepted in any case, but
        // other words such as "yes" make the flag false and give no integer.
        const Case cases[] = {
            { true, true, std::nullopt },
            { 1, true, 1 },
            { 0, false, 0 },
            { 2.9, true, 2 },
            { "1", true, 1 },
            { "true", true, std::nullopt },
            { "TRUE", true, std::nullopt },
            { "0", false, 0 },
            { "no", false, std::nullopt },
            { "yes", false, std::nullopt },
        };
        for (auto& testCase : cases) {
            Dictionary dictionary { { "k", testCase.value } };
            EXPECT_EQ(dictionaryBool("k", dictionary), testCase.flag);
            EXPECT_EQ(dictionaryInt("k", dictionary), testCase.integer);
        }
        EXPECT_TRUE(dictionaryBool("missing", {}, true));
        EXPECT_EQ(dictionaryOptionalBool("k", { { "k", "True" } }), true);
        EXPECT_EQ(dictionaryOptionalBool("k", { { "k", "1" } }), true);
        EXPECT_EQ(dictionaryOptionalBool("k", { { "k", "0" } }), false);
        // Text that is not understood still answers false here; only a missing key or an
        // unsuitable type such as an array gives nullopt.
        EXPECT_EQ(dictionaryOptionalBool("k", { { "k", "yes" } }), false);
        // The real number itself is compared with zero. Cutting it to an integer first would give
        // 0 and so false.
        EXPECT_EQ(dictionaryOptionalBool("k", { { "k", 0.5 } }), true);
        EXPECT_EQ(dictionaryOptionalBool("k", { { "k", platform::Array {} } }), std::nullopt);
        EXPECT_EQ(dictionaryOptionalBool("k", {}), std::nullopt);
        EXPECT_EQ(dictionaryOptionalBool("k", { { "k", false } }), false);
    }


    TEST(DictionaryReaders, TypedReadersConvertEveryKindAValueArrivesAsAndFallBackOnTheRest)
    {
        struct Case {
            Value value;
            // The fallback is true, so each false in this column was really read from the value.
            bool flag; // fallback true
            std::string text; // fallback "default"
            std::int64_t integer; // fallback 99
        };
        // As flags, texts and numbers differ: the text "42" is false, the number 5 is true. As
        // integers, texts may carry a sign but no spaces or fraction, and 25 digits overflow into
        // the fallback. Reals are cut towards zero, so -3.9 gives -3, and 1e20 is too large for 64
        // bits, whose limit is about 9.2e18. Dates, arrays and dictionaries give the fallback from
        // all three readers.
        const Case cases[] = {
            { "yes", false, "yes", 99 },
            { "0", false, "0", 0 },
            { "True", true, "True", 99 },
            { "tRUE", true, "tRUE", 99 },
            { "t", true, "t", 99 },
            { "1", true, "1", 1 },
            { "42", false, "42", 42 },
            { "+7", false, "+7", 7 },
            { "-3", false, "-3", -3 },
            { " 42", false, " 42", 99 },
            { "42 ", false, "42 ", 99 },
            { "4.2", false, "4.2", 99 },
            { "+", false, "+", 99 },
            { "", false, "", 99 },
            { "1234567890123456789012345", false, "1234567890123456789012345", 99 },
            { 2, true, "2", 2 },
            { 5, true, "5", 5 },
            { 0.0, false, "0.0", 0 },
            { 1.0, true, "1.0", 1 },
            { 1.5, true, "1.5", 1 },
            { 1e20, true, "1e+20", 99 },
            { 3.9, true, "3.9", 3 },
            { -3.9, true, "-3.9", -3 },
            { true, true, "true", 1 },
            { false, false, "false", 0 },
            { platform::Date(), true, "default", 99 },
            { platform::Array { 1 }, true, "default", 99 },
            { Dictionary {}, true, "default", 99 },
        };
        for (auto& testCase : cases) {
            Dictionary dictionary { { "k", testCase.value } };
            // Values without a text form, such as dates and arrays, appear as "?" in a failure
            // message.
            SCOPED_TRACE(stringValueForKey("k", dictionary, "?"));
            EXPECT_EQ(boolValueForKey("k", dictionary, true), testCase.flag);
            EXPECT_EQ(stringValueForKey("k", dictionary, "default"), testCase.text);
            EXPECT_EQ(intValueForKey("k", dictionary, 99), testCase.integer);
        }
        EXPECT_TRUE(boolValueForKey("missing", {}, true));
        EXPECT_EQ(stringValueForKey("missing", {}, "default"), "default");
        EXPECT_EQ(intValueForKey("missing", {}, 99), 99);
        // The text is the shortest that reads back as the same number. Whole numbers keep ".0", so
        // they still look like reals.
        EXPECT_EQ(shortestRealText(0.1), "0.1");
        EXPECT_EQ(shortestRealText(100000.0), "100000.0");
        EXPECT_EQ(shortestRealText(1e-5), "1e-05");
    }

} // namespace

} // namespace vu::test
