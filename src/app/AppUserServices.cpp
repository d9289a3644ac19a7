#include "app/AppUserServices.h"

#include "commands/model/ToolbarItemType.h"

namespace vu {

std::vector<std::string> AppUserServices::commandTitles(int rawValue) const
{
    auto type = ToolbarItemType::fromRawValue(rawValue);
    return type ? type->titles() : std::vector<std::string> {};
}

std::vector<std::string> AppUserServices::commandIconNames(int rawValue) const
{
    auto type = ToolbarItemType::fromRawValue(rawValue);
    return type ? type->iconNames() : std::vector<std::string> {};
}

void AppUserServices::install()
{
    static AppUserServices services;
    UserServices::setCurrent(&services);
}

} // namespace vu
