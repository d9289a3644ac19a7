#pragma once

#include <optional>
#include <string_view>

namespace vu {

// What kind of module a file declares (its header key "type"), stored as the raw value under
// "category". The reader looks at the first three letters of the lower-cased text only.
enum class ModuleCategory : int {
    none = 0,
    apps = 1,
    tools = 2,
    services = 3,
    webServices = 4,
    features = 5,
    stores = 6,
    converters = 7,
};

ModuleCategory moduleCategoryFromText(std::string_view);
// The name a file carries ("web services"); nothing for a raw value outside the table.
std::optional<std::string_view> moduleCategoryName(int rawValue);

// The kind of one module setting (its "type" part), stored as the raw value under "type". The
// reader looks at the first four letters of the lower-cased text only.
enum class ModuleSettingType : int {
    string = 0,
    boolean = 1,
    integer = 2,
    select = 3,
    language = 4,
    confirmation = 5,
    password = 6,
    autorun = 7,
    lastSearchTerm = 8,
    device = 9,
};

ModuleSettingType moduleSettingTypeFromText(std::string_view);
// A stored number: 0-9 as they are, anything else a string setting.
ModuleSettingType moduleSettingTypeFromRawValue(long long);
std::optional<std::string_view> moduleSettingTypeName(long long rawValue);
// Bool, confirmation and autorun settings hold a Bool.
bool isFlagSetting(ModuleSettingType);

} // namespace vu
