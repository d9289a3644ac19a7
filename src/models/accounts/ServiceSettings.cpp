/*
 * Reads and writes the service settings in the standard defaults, where a stored text wins over
 * the built-in default.
 */
#include "models/accounts/ServiceSettings.h"

#include "platform/foundation/UserDefaults.h"

namespace vu::ServiceSettings {

std::string value(const ServiceSetting& setting)
{
    // Only an absent entry falls back to the default; a stored empty text is returned as it is,
    // and configuredValue() then reports nothing.
    auto stored = platform::UserDefaults::standard().stringForKey(setting.key);
    return stored ? *stored : std::string(setting.defaultValue);
}

std::optional<std::string> configuredValue(const ServiceSetting& setting)
{
    auto text = value(setting);
    if (text.empty())
        return std::nullopt;
    return text;
}

void setValue(const ServiceSetting& setting, std::optional<std::string_view> text)
{
    auto& defaults = platform::UserDefaults::standard();
    if (!text)
        return defaults.removeObjectForKey(setting.key);
    defaults.setObject(setting.key, platform::Value(std::string(*text)));
}

} // namespace vu::ServiceSettings
