#pragma once

#include "platform/foundation/Date.h"

#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace platform {

class Value;
using Array = std::vector<Value>;
// String-keyed, ordered by key so that written files are stable from run to run.
using Dictionary = std::map<std::string, Value, std::less<>>;
using Data = std::vector<std::uint8_t>;

// One property-list value: string, integer, real, boolean, date, data, array or
// dictionary. A default-constructed Value is null: the answer for a missing key or
// index. Null never appears inside a written property list.
class Value {
public:
    enum class Type { Null, String, Integer, Real, Boolean, Date, Data, Array, Dictionary };

    Value() = default;
    // Copying, moving, destroying and comparing visit every alternative of the storage, and
    // nested arrays and dictionaries recurse through them: defined once in Value.cpp rather
    // than instantiated again by every file that copies a record.
    Value(const Value&);
    Value(Value&&) noexcept;
    Value& operator=(const Value&);
    Value& operator=(Value&&) noexcept;
    ~Value();

    Value(std::string value) : m_storage(std::move(value)) { }
    Value(std::string_view value) : m_storage(std::string(value)) { }
    Value(const char* value) : m_storage(std::string(value)) { }
    Value(int value) : m_storage(static_cast<std::int64_t>(value)) { }
    Value(long value) : m_storage(static_cast<std::int64_t>(value)) { }
    Value(long long value) : m_storage(static_cast<std::int64_t>(value)) { }
    Value(unsigned value) : m_storage(static_cast<std::int64_t>(value)) { }
    Value(double value) : m_storage(value) { }
    Value(bool value) : m_storage(value) { }
    Value(platform::Date value) : m_storage(value) { }
    Value(platform::Data value) : m_storage(std::move(value)) { }
    Value(platform::Array value) : m_storage(std::move(value)) { }
    Value(platform::Dictionary value) : m_storage(std::move(value)) { }
    Value(std::initializer_list<std::pair<const std::string, Value>> entries)
        : m_storage(platform::Dictionary(entries))
    {
    }

    Type type() const { return static_cast<Type>(m_storage.index()); }
    bool isNull() const { return type() == Type::Null; }
    bool isString() const { return type() == Type::String; }
    bool isInteger() const { return type() == Type::Integer; }
    bool isReal() const { return type() == Type::Real; }
    bool isNumber() const { return isInteger() || isReal(); }
    bool isBoolean() const { return type() == Type::Boolean; }
    bool isDate() const { return type() == Type::Date; }
    bool isData() const { return type() == Type::Data; }
    bool isArray() const { return type() == Type::Array; }
    bool isDictionary() const { return type() == Type::Dictionary; }

    // The stored value when the type matches, else nullptr. No copies.
    const std::string* string() const { return std::get_if<std::string>(&m_storage); }
    const platform::Data* data() const { return std::get_if<platform::Data>(&m_storage); }
    const platform::Array* array() const { return std::get_if<platform::Array>(&m_storage); }
    platform::Array* array() { return std::get_if<platform::Array>(&m_storage); }
    const platform::Dictionary* dictionary() const { return std::get_if<platform::Dictionary>(&m_storage); }
    platform::Dictionary* dictionary() { return std::get_if<platform::Dictionary>(&m_storage); }

    // Reads with a fallback for a value of another type. Numbers convert between
    // integer and real (reals truncate toward zero); booleans read as 0 or 1.
    std::string_view stringValue(std::string_view fallback = {}) const;
    std::int64_t integerValue(std::int64_t fallback = 0) const;
    double realValue(double fallback = 0) const;
    // A boolean, or a number other than zero.
    bool boolValue(bool fallback = false) const;
    platform::Date dateValue(platform::Date fallback = {}) const;

    // Dictionary member, or null when this is not a dictionary or has no such key.
    const Value& operator[](std::string_view key) const;
    // Array element, or null when this is not an array or the index is out of range.
    const Value& operator[](std::size_t index) const;
    // Number of array elements or dictionary entries; 0 for other types.
    std::size_t size() const;

    // Deep equality; an integer and a real of the same number are not equal.
    bool operator==(const Value&) const;

    static const Value& null();

private:
    std::variant<std::monostate, std::string, std::int64_t, double, bool, platform::Date, platform::Data,
        platform::Array, platform::Dictionary>
        m_storage;
};

// A member of a dictionary, or nullptr. The usual way records are read.
const Value* find(const Dictionary&, std::string_view key);
// The member of a temporary dictionary (a record returned by value) dies with it at the end of the
// statement: keep the dictionary in a variable first.
const Value* find(const Dictionary&&, std::string_view key) = delete;

} // namespace platform
