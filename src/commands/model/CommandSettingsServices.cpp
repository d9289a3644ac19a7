/*
 * Answers the settings' questions about commands by turning a stored raw value into a command type
 * and reading its titles or icon names.
 */
#include "commands/model/CommandSettingsServices.h"

#include "commands/model/ToolbarItemType.h"

namespace vu {

std::vector<std::string> CommandSettingsServices::commandTitles(int rawValue) const
{
    auto type = ToolbarItemType::fromRawValue(rawValue);
    if (!type)
        return {};
    return type->titles();
}

std::vector<std::string> CommandSettingsServices::commandIconNames(int rawValue) const
{
    auto type = ToolbarItemType::fromRawValue(rawValue);
    if (!type)
        return {};
    return type->iconNames();
}

void CommandSettingsServices::install()
{
    // Static because setShared receives only its address, which must outlive this call.
    static CommandSettingsServices services;
    SettingsServices::setShared(&services);
}

} // namespace vu
