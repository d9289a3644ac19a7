/*
 * Implements the readers, lookups and comparison of a variant-backed property-list value. The
 * typed readers switch on the stored type and return the caller's fallback when it does not
 * convert. Lookups that miss return one shared null value, so chained subscripts need no checks
 * between steps.
 */
#include "platform/foundation/Value.h"

#include <cmath>
#include <limits>

namespace platform {

Value::Value(const Value&) = default;
// A moved-from value keeps its type instead of becoming null.
Value::Value(Value&&) noexcept = default;
Value& Value::operator=(const Value&) = default;
Value& Value::operator=(Value&&) noexcept = default;
Value::~Value() = default;
// The variant compares the stored type first, then the contents. A real NaN is unequal even to
// itself.
bool Value::operator==(const Value& other) const { return m_storage == other.m_storage; }

std::string_view Value::stringValue(std::string_view fallback) const
{
    // The view points into this value's own string, so it must not outlive or survive a change of
    // it.
    if (auto* value = string())
        return *value;
    return fallback;
}

std::int64_t Value::integerValue(std::int64_t fallback) const
{
    // type() is the variant's index, so the enumerators must keep the order of the alternatives,
    // or std::get throws.
    switch (type()) {
    case Type::Integer:
        return std::get<std::int64_t>(m_storage);
    case Type::Real: {
        // Casting a real outside the range of int64 is undefined; saturate instead.
        double real = std::get<double>(m_storage);
        if (std::isnan(real))
            return fallback;
        // 2^63 is exact as a double but one above the largest int64, hence >= here; -2^63 itself
        // fits, hence the strict < below. So 1e19 gives the maximum and -2.7 gives -2.
        if (real >= 0x1p63)
            return std::numeric_limits<std::int64_t>::max();
        if (real < -0x1p63)
            return std::numeric_limits<std::int64_t>::min();
        return static_cast<std::int64_t>(real);
    }
    case Type::Boolean:
        return std::get<bool>(m_storage) ? 1 : 0;
    case Type::Null:
    case Type::String:
    case Type::Date:
    case Type::Data:
    case Type::Array:
    case Type::Dictionary:
        return fallback;
    }
    return fallback;
}

double Value::realValue(double fallback) const
{
    switch (type()) {
    case Type::Real:
        return std::get<double>(m_storage);
    case Type::Integer:
        // Integers beyond 2^53 in magnitude may round to a neighbouring double.
        return static_cast<double>(std::get<std::int64_t>(m_storage));
    case Type::Boolean:
        return std::get<bool>(m_storage) ? 1 : 0;
    case Type::Null:
    case Type::String:
    case Type::Date:
    case Type::Data:
    case Type::Array:
    case Type::Dictionary:
        return fallback;
    }
    return fallback;
}

bool Value::boolValue(bool fallback) const
{
    switch (type()) {
    case Type::Boolean:
        return std::get<bool>(m_storage);
    case Type::Integer:
        return std::get<std::int64_t>(m_storage) != 0;
    case Type::Real:
        // NaN compares unequal to zero and so reads as true.
        return std::get<double>(m_storage) != 0;
    case Type::Null:
    case Type::String:
    case Type::Date:
    case Type::Data:
    case Type::Array:
    case Type::Dictionary:
        return fallback;
    }
    return fallback;
}

platform::Date Value::dateValue(platform::Date fallback) const
{
    if (auto* value = std::get_if<platform::Date>(&m_storage))
        return *value;
    return fallback;
}

const Value& Value::operator[](std::string_view key) const
{
    if (auto* entries = dictionary()) {
        if (auto found = entries->find(key); found != entries->end())
            return found->second;
    }
    return null();
}

const Value& Value::operator[](std::size_t index) const
{
    if (auto* elements = array(); elements && index < elements->size())
        return (*elements)[index];
    return null();
}

std::size_t Value::size() const
{
    if (auto* elements = array())
        return elements->size();
    if (auto* entries = dictionary())
        return entries->size();
    return 0;
}

const Value& Value::null()
{
    // Built on first use and never changed, so references to it stay valid after the value that
    // was searched is gone.
    static const Value s_null;
    return s_null;
}

const Value* find(const Dictionary& dictionary, std::string_view key)
{
    auto found = dictionary.find(key);
    // The pointer refers into the dictionary and dangles once that entry is erased.
    return found == dictionary.end() ? nullptr : &found->second;
}

} // namespace platform
