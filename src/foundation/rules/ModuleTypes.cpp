/*
 * Maps module category and setting type names to enum values and back through two tables. Reading
 * compares only a short lower-cased prefix, so longer or differently cased spellings still match,
 * and falls back to a default when nothing fits. The reverse lookups are checked by range, as
 * stored numbers may lie outside the tables.
 */
#include "foundation/rules/ModuleTypes.h"

#include "platform/foundation/ASCIIText.h"

#include <array>
#include <string>

namespace vu {

namespace {

    // A name's position is its enum raw value, so the order must follow the enum. The first three
    // letters of the names must stay distinct, or the earlier one wins.
    constexpr std::array<std::string_view, 8> kModuleCategoryNames { "", "apps", "tools", "services", "web services",
        "features", "stores", "converters" };
    constexpr std::array<std::string_view, 10> kModuleSettingTypeNames { "string", "bool", "integer", "select",
        "language", "confirmation", "password", "autorun", "lastsearchterm", "device" };

    // The lower-cased text cut to `length` characters.
    std::string modulePrefix(std::string_view text, std::size_t length)
    {
        return platform::asciiLowercased(text.substr(0, length));
    }

} // namespace

ModuleCategory moduleCategoryFromText(std::string_view text)
{
    auto prefix = modulePrefix(text, 3);
    // Starts past the empty name of none. "Web Services" gives "web" and matches at index 4; "ap"
    // is too short to match and ends as none.
    for (std::size_t index = 1; index < kModuleCategoryNames.size(); ++index) {
        if (kModuleCategoryNames[index].substr(0, 3) == prefix)
            return static_cast<ModuleCategory>(index);
    }
    return ModuleCategory::none;
}

std::optional<std::string_view> moduleCategoryName(int rawValue)
{
    if (rawValue < 0 || rawValue >= static_cast<int>(kModuleCategoryNames.size()))
        return std::nullopt;
    return kModuleCategoryNames[static_cast<std::size_t>(rawValue)];
}

ModuleSettingType moduleSettingTypeFromText(std::string_view text)
{
    auto prefix = modulePrefix(text, 4);
    // "int" is shorter than the four letters compared below, where "integer" is cut to "inte", so
    // it needs its own case.
    if (prefix == "int")
        return ModuleSettingType::integer;
    for (std::size_t index = 1; index < kModuleSettingTypeNames.size(); ++index) {
        if (kModuleSettingTypeNames[index].substr(0, 4) == prefix)
            return static_cast<ModuleSettingType>(index);
    }
    return ModuleSettingType::string;
}

ModuleSettingType moduleSettingTypeFromRawValue(long long rawValue)
{
    // Checked at full width before the cast to the int-based enum, so 4294967298 becomes string
    // rather than wrapping to 2.
    if (rawValue < 0 || rawValue >= static_cast<long long>(kModuleSettingTypeNames.size()))
        return ModuleSettingType::string;
    return static_cast<ModuleSettingType>(rawValue);
}

std::optional<std::string_view> moduleSettingTypeName(long long rawValue)
{
    if (rawValue < 0 || rawValue >= static_cast<long long>(kModuleSettingTypeNames.size()))
        return std::nullopt;
    return kModuleSettingTypeNames[static_cast<std::size_t>(rawValue)];
}

bool isFlagSetting(ModuleSettingType type)
{
    return type == ModuleSettingType::boolean || type == ModuleSettingType::confirmation
        || type == ModuleSettingType::autorun;
}

} // namespace vu
