/*
 * Turns loosely typed dictionary values into integers or arrays, answering nothing rather than
 * guessing when a value does not fit. The integer reader looks the key up, picks a conversion by
 * the stored type and hands texts and reals to the two converters, which can also be called alone.
 * No state is kept.
 */
#include "foundation/rules/DictionaryValues.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace vu {

std::optional<std::int64_t> integerFromText(std::string_view text)
{
    bool hasSign = text.starts_with('+') || text.starts_with('-');
    auto digits = hasSign ? text.substr(1) : text;
    // A lone sign leaves no digits and is refused; "+-5" fails too, since "-5" remains after the
    // first sign.
    if (digits.empty()
        || !std::ranges::all_of(digits, [](char character) { return character >= '0' && character <= '9'; }))
        return std::nullopt;
    // from_chars takes a leading "-" but no "+".
    auto number = text.starts_with('-') ? text : digits;
    std::int64_t result = 0;
    auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), result);
    // Overflow shows up as an error: "-9223372036854775808" is read, "9223372036854775808" gives
    // nothing.
    if (error != std::errc() || end != number.data() + number.size())
        return std::nullopt;
    return result;
}

std::optional<std::int64_t> integerFromReal(double real)
{
    // 2^63 is exactly representable; anything at or beyond it (or not finite) has no integer.
    constexpr double kLimit = 9223372036854775808.0;
    // The lower bound is inclusive because -2^63 fits. The check must come before the cast, which
    // is undefined for values out of range.
    if (!std::isfinite(real) || real >= kLimit || real < -kLimit)
        return std::nullopt;
    return static_cast<std::int64_t>(std::trunc(real));
}

std::optional<std::int64_t> intValue(std::string_view key, const platform::Dictionary& dictionary)
{
    auto* value = platform::find(dictionary, key);
    if (!value)
        return std::nullopt;
    switch (value->type()) {
    case platform::Value::Type::Integer:
        return value->integerValue();
    case platform::Value::Type::Real:
        return integerFromReal(value->realValue());
    case platform::Value::Type::String:
        return integerFromText(*value->string());
    case platform::Value::Type::Null:
    case platform::Value::Type::Boolean:
    case platform::Value::Type::Date:
    case platform::Value::Type::Data:
    case platform::Value::Type::Array:
    case platform::Value::Type::Dictionary:
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<platform::Array> arrayValue(std::string_view key, const platform::Dictionary& dictionary)
{
    auto* value = platform::find(dictionary, key);
    if (!value || !value->array())
        return std::nullopt;
    return *value->array();
}

} // namespace vu
