/*
 * Turns loosely typed stored values into the types the settings work with. Each reader tests the
 * kind of the value before taking it, so a wrong kind ends in a fallback or an empty optional. The
 * two list readers take a whole array or nothing.
 */
#include "users/settings/SettingsReaders.h"

#include <algorithm>

namespace vu::settings {

bool readBool(const platform::Value& value, bool fallback)
{
    // Tested first because the last return would turn an absent value into false.
    if (value.isNull())
        return fallback;
    if (value.isBoolean() || value.isNumber())
        return value.boolValue();
    // "1", "t" and "True" give true; "10" and "yes" give false.
    if (auto* text = value.string())
        return *text == "1" || (!text->empty() && (text->front() == 't' || text->front() == 'T'));
    return false;
}

std::optional<std::int64_t> readInteger(const platform::Value& value)
{
    if (!value.isInteger())
        return std::nullopt;
    return value.integerValue();
}

int readChoice(const platform::Value& value, int last, int otherwise)
{
    auto number = readInteger(value);
    if (!number)
        return 0;
    // The range is checked in 64 bits, so a huge number cannot wrap into it through the cast.
    return *number >= 0 && *number <= last ? static_cast<int>(*number) : otherwise;
}

int readExact(const platform::Value& value, std::initializer_list<int> allowed)
{
    auto number = readInteger(value);
    if (!number || std::ranges::find(allowed, *number) == allowed.end())
        return 0;
    return static_cast<int>(*number);
}

std::optional<std::vector<std::string>> readStrings(const platform::Value& value)
{
    auto* array = value.array();
    if (!array)
        return std::nullopt;
    // An empty array gives an empty vector, not nullopt.
    std::vector<std::string> result;
    for (auto& element : *array) {
        auto* text = element.string();
        if (!text)
            return std::nullopt;
        result.push_back(*text);
    }
    return result;
}

std::optional<std::vector<platform::Dictionary>> readDictionaries(const platform::Value& value)
{
    auto* array = value.array();
    if (!array)
        return std::nullopt;
    std::vector<platform::Dictionary> result;
    for (auto& element : *array) {
        auto* dictionary = element.dictionary();
        if (!dictionary)
            return std::nullopt;
        result.push_back(*dictionary);
    }
    return result;
}

} // namespace vu::settings
