/*
 * Pins down how a Value is read, searched and compared. A table runs the five converting readers
 * over a value of every type, each with a fallback that shows whether the value or the fallback
 * came back. Further tests cover nested subscripts, accessors that return a pointer or null, and
 * deep equality, and static assertions check which lookups compile.
 */
#include "platform/foundation/Value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>

using platform::Array;
using platform::Data;
using platform::Date;
using platform::Dictionary;
using platform::Value;

namespace {

const Date kSomeDate = Date::fromTimeIntervalSinceReferenceDate(736257600);

// One row of the table: a value and what each of the five readers must return for it. The name
// becomes part of the test name, so it holds letters only.
struct ReadCase {
    const char* name;
    Value value;
    std::string_view string;
    std::int64_t integer;
    double real;
    bool boolean;
    Date date;
};

// Fallbacks are "fallback", -1, -1.5, true and kFallbackDate: whatever a read returns that is
// not one of those came from the value.
const Date kFallbackDate = Date::fromTimeIntervalSinceReferenceDate(-1);

class ValueReads : public testing::TestWithParam<ReadCase> { };

TEST_P(ValueReads, ConvertNumbersAndFallBackForOtherTypes)
{
    auto& test = GetParam();
    EXPECT_EQ(test.value.stringValue("fallback"), test.string);
    EXPECT_EQ(test.value.integerValue(-1), test.integer);
    EXPECT_EQ(test.value.realValue(-1.5), test.real);
    EXPECT_EQ(test.value.boolValue(true), test.boolean);
    EXPECT_EQ(test.value.dateValue(kFallbackDate), test.date);
}

INSTANTIATE_TEST_SUITE_P(EveryType, ValueReads,
    testing::Values(ReadCase { "Null", Value(), "fallback", -1, -1.5, true, kFallbackDate },
        ReadCase { "String", Value("0"), "0", -1, -1.5, true, kFallbackDate },
        ReadCase { "Integer", Value(7), "fallback", 7, 7.0, true, kFallbackDate },
        ReadCase { "IntegerZero", Value(0), "fallback", 0, 0.0, false, kFallbackDate },
        ReadCase { "RealTruncatesTowardZero", Value(-2.75), "fallback", -2, -2.75, true, kFallbackDate },
        ReadCase { "RealZero", Value(0.0), "fallback", 0, 0.0, false, kFallbackDate },
        ReadCase { "RealTooLargeSaturates", Value(1e300), "fallback", std::numeric_limits<std::int64_t>::max(), 1e300,
            true, kFallbackDate },
        ReadCase { "RealTooSmallSaturates", Value(-1e300), "fallback", std::numeric_limits<std::int64_t>::min(), -1e300,
            true, kFallbackDate },
        ReadCase { "BooleanTrue", Value(true), "fallback", 1, 1.0, true, kFallbackDate },
        ReadCase { "BooleanFalse", Value(false), "fallback", 0, 0.0, false, kFallbackDate },
        ReadCase { "Date", Value(kSomeDate), "fallback", -1, -1.5, true, kSomeDate },
        ReadCase { "Data", Value(Data { 1 }), "fallback", -1, -1.5, true, kFallbackDate },
        ReadCase { "Array", Value(Array { Value(1) }), "fallback", -1, -1.5, true, kFallbackDate },
        ReadCase { "Dictionary", Value { { "a", 1 } }, "fallback", -1, -1.5, true, kFallbackDate }),
    [](const auto& info) { return std::string(info.param.name); });

// NaN has no whole part and no nearer end of the range, so neither truncating nor saturating
// applies.
TEST(Value, IntegerValueOfNaNIsTheFallback) { EXPECT_EQ(Value(std::nan("")).integerValue(9), 9); }

TEST(Value, SubscriptsReachIntoNestedRecordsAndGiveNullWhenAnythingIsMissing)
{
    Value record { { "title", "Home" }, { "tags", Array { Value("a"), Value("b") } },
        { "owner", Value { { "name", "Ada" } } } };

    EXPECT_EQ(record["owner"]["name"].stringValue(), "Ada");
    EXPECT_EQ(record["tags"][1].stringValue(), "b");
    EXPECT_EQ(record.size(), 3u);
    EXPECT_EQ(record["tags"].size(), 2u);

    EXPECT_TRUE(record["missing"].isNull());
    // The list has two elements, so index 2 is the first one past its end.
    EXPECT_TRUE(record["tags"][2].isNull());
    EXPECT_TRUE(record["title"]["anything"].isNull());
    EXPECT_TRUE(record["title"][0].isNull());
    EXPECT_TRUE(record[0].isNull());
    // A missing member gives a null value that can be subscripted again, so a whole path can be
    // read without checking each step.
    EXPECT_TRUE(record["missing"]["deeper"][3].isNull());
    // The size counts members or elements; the four letters of "Home" count as 0.
    EXPECT_EQ(record["title"].size(), 0u);

    // The assertion stops the test on null, before the next line dereferences the result.
    ASSERT_NE(find(*record.dictionary(), "title"), nullptr);
    EXPECT_EQ(find(*record.dictionary(), "title")->stringValue(), "Home");
    EXPECT_EQ(find(*record.dictionary(), "absent"), nullptr);
}

// A member found in a record returned by value would dangle once the statement ends (a lookup in
// `*collection.item(index)` read freed memory): such a call does not compile.
template <typename Record>
concept FindableIn = requires(Record&& record) { platform::find(std::forward<Record>(record), "key"); };
static_assert(FindableIn<Dictionary&> && FindableIn<const Dictionary&>);
// The const case needs its own check, because a plain const reference parameter would accept a
// temporary.
static_assert(!FindableIn<Dictionary> && !FindableIn<const Dictionary>);

TEST(Value, TypedAccessorsGiveTheStoredValueOnlyForTheirType)
{
    Value text("abc");
    Value list(Array { Value(1) });
    ASSERT_NE(text.string(), nullptr);
    EXPECT_EQ(*text.string(), "abc");
    EXPECT_EQ(text.array(), nullptr);
    EXPECT_EQ(text.dictionary(), nullptr);
    EXPECT_EQ(text.data(), nullptr);
    EXPECT_EQ(list.string(), nullptr);

    // The mutable accessor edits in place.
    list.array()->push_back(Value(2));
    EXPECT_EQ(list, Value(Array { Value(1), Value(2) }));
}

TEST(Value, EqualityIsDeepAndTellsIntegersFromReals)
{
    // Puts the leaf inside a dictionary in an array in a dictionary, so two results differ only at
    // the innermost level and a shallow comparison would miss it.
    auto make = [](Value leaf) {
        return Value { { "list", Array { Value("x"), Value { { "leaf", std::move(leaf) } } } } };
    };
    EXPECT_EQ(make(Value(1)), make(Value(1)));
    EXPECT_NE(make(Value(1)), make(Value(2)));
    EXPECT_NE(make(Value(1)), make(Value(1.0)));
    EXPECT_NE(make(Value(1)), make(Value(true)));
    // Two empty containers of different types are still different values.
    EXPECT_NE(make(Value(Data {})), make(Value(Array {})));
    EXPECT_NE(Value(), Value(""));
    EXPECT_EQ(Value(), Value::null());
}

} // namespace
