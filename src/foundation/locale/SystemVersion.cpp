/*
 * Answers version checks from a fixed platform version unless an override is set, which every
 * later check then sees.
 */
#include "foundation/locale/SystemVersion.h"

namespace vu {

namespace {

    constexpr OperatingSystemVersion kPlatformVersion { 18, 0, 0 };

    std::optional<OperatingSystemVersion>& versionOverride()
    {
        static std::optional<OperatingSystemVersion> s_override;
        return s_override;
    }

} // namespace

OperatingSystemVersion systemVersion()
{
    return versionOverride().value_or(kPlatformVersion);
}

void setSystemVersionOverride(std::optional<OperatingSystemVersion> version)
{
    versionOverride() = version;
}

bool isSystemVersionAtLeast(int major, int minor, int patch)
{
    // Compares major first, then minor, then patch: 17.5.1 is below 18.0.0 despite its larger
    // minor number.
    return systemVersion() >= OperatingSystemVersion { major, minor, patch };
}

} // namespace vu
