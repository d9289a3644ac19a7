/*
 * Turns loosely typed dictionary entries into numbers, flags and texts. A lookup by key ends in a
 * conversion that branches on the stored type, and the double and integer conversions here share
 * numberFromText, so they agree on which texts are numeric. Missing or unusable entries come back
 * as nullopt or as the caller's fallback, depending on the function. Nothing is kept between calls
 * except one C locale object.
 */
#include "users/DictionaryReaders.h"

#include "foundation/rules/DictionaryValues.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <locale.h>
#include <string>

namespace vu {

namespace {

    // Made on first use and kept for the life of the process. Parsing with it keeps "." as the
    // decimal point whatever locale the process has set, so "1.5" cannot stop at the "1".
    locale_t cLocale()
    {
        static locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
        return locale;
    }

    // The text must not be empty, because front() of an empty view is undefined. The test is
    // needed because strtod skips leading white space itself and would read " 5" as 5.
    bool startsWithWhiteSpaceOrNul(std::string_view text)
    {
        switch (text.front()) {
        case '\0':
        case '\t':
        case '\n':
        case '\v':
        case '\f':
        case '\r':
        case ' ':
            return true;
        default:
            return false;
        }
    }

    // Catches strtod's overflow too: "1e999" parses as infinity and so gives nothing.
    std::optional<double> finite(double value)
    {
        if (!std::isfinite(value))
            return std::nullopt;
        return value;
    }

} // namespace

std::optional<double> numberFromText(std::string_view text)
{
    if (text.empty() || startsWithWhiteSpaceOrNul(text))
        return std::nullopt;
    // strtod needs a terminated text; an embedded NUL then stops it short of the end.
    std::string terminated(text);
    char* end = nullptr;
    double value = strtod_l(terminated.c_str(), &end, cLocale());
    // One comparison covers both failures: "12abc" leaves end after the "2", and "abc" leaves it
    // at the start. A trailing space is refused as well.
    if (end != terminated.c_str() + terminated.size())
        return std::nullopt;
    return finite(value);
}

std::optional<double> optionalDoubleFromValue(const platform::Value& value)
{
    switch (value.type()) {
    case platform::Value::Type::Real:
        return finite(value.realValue());
    case platform::Value::Type::Integer:
        // Integers beyond 2^53 in magnitude may be rounded to the nearest double.
        return static_cast<double>(value.integerValue());
    case platform::Value::Type::String:
        return numberFromText(*value.string());
    default:
        return std::nullopt;
    }
}

double doubleFromValue(const platform::Value& value, double fallback)
{
    // A Bool is handled first because optionalDoubleFromValue gives nothing for one, which would
    // turn true into the fallback.
    if (value.isBoolean())
        return value.boolValue() ? 1.0 : 0.0;
    return optionalDoubleFromValue(value).value_or(fallback);
}

std::optional<double> dictionaryOptionalDouble(std::string_view key, const platform::Dictionary& dictionary)
{
    auto* value = platform::find(dictionary, key);
    return value ? optionalDoubleFromValue(*value) : std::nullopt;
}

double dictionaryDouble(std::string_view key, const platform::Dictionary& dictionary, double fallback)
{
    auto* value = platform::find(dictionary, key);
    return value ? doubleFromValue(*value, fallback) : fallback;
}

// Stored integers come back exact, while texts pass through a double first. Reals and numeric
// texts lose their fraction toward zero, so "-2.7" gives -2.
std::optional<std::int64_t> intFromValue(const platform::Value& value)
{
    switch (value.type()) {
    case platform::Value::Type::Integer:
        return value.integerValue();
    case platform::Value::Type::Real: {
        auto real = finite(value.realValue());
        // Outside the integer range a conversion would be undefined.
        if (!real || std::fabs(*real) >= 9.2e18)
            return std::nullopt;
        return static_cast<std::int64_t>(*real);
    }
    case platform::Value::Type::String: {
        auto number = numberFromText(*value.string());
        // The limit lies just below 2^63, about 9.223e18, so every accepted number of either sign
        // fits the cast.
        if (!number || std::fabs(*number) >= 9.2e18)
            return std::nullopt;
        return static_cast<std::int64_t>(*number);
    }
    default:
        return std::nullopt;
    }
}

std::optional<std::int64_t> dictionaryInt(std::string_view key, const platform::Dictionary& dictionary)
{
    auto* value = platform::find(dictionary, key);
    return value ? intFromValue(*value) : std::nullopt;
}

// Only null takes the fallback here; an array or a date is false even when the fallback is true.
// The text "10" is false, since it is neither "1" nor begins with a "t".
bool boolFromValue(const platform::Value& value, bool fallback)
{
    switch (value.type()) {
    case platform::Value::Type::Null:
        return fallback;
    case platform::Value::Type::Boolean:
    case platform::Value::Type::Integer:
    case platform::Value::Type::Real:
        return value.boolValue();
    case platform::Value::Type::String: {
        auto& text = *value.string();
        return text == "1" || text.starts_with('t') || text.starts_with('T');
    }
    default:
        return false;
    }
}

bool dictionaryBool(std::string_view key, const platform::Dictionary& dictionary, bool fallback)
{
    auto* value = platform::find(dictionary, key);
    return value ? boolFromValue(*value, fallback) : fallback;
}

std::optional<bool> dictionaryOptionalBool(std::string_view key, const platform::Dictionary& dictionary)
{
    auto* value = platform::find(dictionary, key);
    // The kind is checked before boolFromValue, which would answer false for an array or null and
    // so hide that no flag was there.
    if (!value || !(value->isBoolean() || value->isNumber() || value->isString()))
        return std::nullopt;
    return boolFromValue(*value);
}

// Unlike dictionaryBool, this gives the fallback for an array or a date.
bool boolValueForKey(std::string_view key, const platform::Dictionary& dictionary, bool fallback)
{
    return dictionaryOptionalBool(key, dictionary).value_or(fallback);
}

std::string shortestRealText(double real)
{
    if (!std::isfinite(real))
        return std::isnan(real) ? "nan" : (real > 0 ? "inf" : "-inf");
    // Positional between 1e-4 and 2^54, beyond that with an exponent, as the system's own
    // description of a real reads.
    double magnitude = std::fabs(real);
    // Zero is kept out of the small-magnitude test, so it reads "0.0" and not "0e+00".
    bool scientific = magnitude != 0 && (magnitude < 1e-4 || magnitude >= 0x1p54);
    // The longest result, sign and 17 digits with leading zeros or an exponent, takes about 24
    // characters, so to_chars cannot run out of room.
    char buffer[64];
    auto format = scientific ? std::chars_format::scientific : std::chars_format::fixed;
    auto end = std::to_chars(buffer, buffer + sizeof(buffer), real, format).ptr;
    std::string text(buffer, end);
    if (!scientific && text.find('.') == std::string::npos)
        text += ".0";
    return text;
}

std::string stringValueForKey(std::string_view key, const platform::Dictionary& dictionary, std::string_view fallback)
{
    auto* value = platform::find(dictionary, key);
    if (!value)
        return std::string(fallback);
    switch (value->type()) {
    case platform::Value::Type::String:
        return *value->string();
    case platform::Value::Type::Integer:
        return std::to_string(value->integerValue());
    case platform::Value::Type::Real:
        return shortestRealText(value->realValue());
    case platform::Value::Type::Boolean:
        return value->boolValue() ? "true" : "false";
    case platform::Value::Type::Null:
    case platform::Value::Type::Date:
    case platform::Value::Type::Data:
    case platform::Value::Type::Array:
    case platform::Value::Type::Dictionary:
        break;
    }
    return std::string(fallback);
}

std::int64_t intValueForKey(std::string_view key, const platform::Dictionary& dictionary, std::int64_t fallback)
{
    auto* value = platform::find(dictionary, key);
    // Only a Bool is converted here; other values and missing keys go to intValue, and the
    // fallback stands in when that has no answer.
    if (value && value->isBoolean())
        return value->boolValue() ? 1 : 0;
    return intValue(key, dictionary).value_or(fallback);
}

} // namespace vu
