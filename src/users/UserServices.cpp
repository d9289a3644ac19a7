#include "users/UserServices.h"

#include "platform/foundation/Device.h"
#include "platform/foundation/Locale.h"
#include "platform/ui/Application.h"

#include <algorithm>

namespace vu {

namespace {

    UserServices* s_currentServices = nullptr;

    // The region of the first preferred language that names one.
    std::optional<std::string> preferredRegionCode()
    {
        for (auto& language : platform::Locale::preferredLanguages()) {
            if (auto region = platform::Locale(language).regionCode())
                return region;
        }
        return std::nullopt;
    }

} // namespace

UserServices& UserServices::current()
{
    static UserServices unavailable;
    return s_currentServices ? *s_currentServices : unavailable;
}

void UserServices::setCurrent(UserServices* services) { s_currentServices = services; }

std::optional<std::string> UserServices::deviceName() const { return platform::Device::name(); }

double UserServices::shorterScreenSide() const
{
    auto size = platform::Application::shared().defaultScreenSize();
    return std::min(size.width, size.height);
}

// The app follows the environment's locale for formats: both are its region.
std::optional<std::string> UserServices::currentRegionCode() const { return preferredRegionCode(); }
std::optional<std::string> UserServices::systemRegionCode() const { return preferredRegionCode(); }

} // namespace vu
