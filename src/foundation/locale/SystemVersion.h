#pragma once

#include <compare>
#include <optional>

namespace vu {

struct OperatingSystemVersion {
    int major { 0 };
    int minor { 0 };
    int patch { 0 };

    auto operator<=>(const OperatingSystemVersion&) const = default;
};

// The version of the system interfaces this build provides. The platform layer offers
// on-device translation, so it counts as 18.0.0.
OperatingSystemVersion systemVersion();
// Stands in another version (tests of older systems); nothing goes back to the real one.
// Main thread only.
void setSystemVersionOverride(std::optional<OperatingSystemVersion>);

// Whether the running system is at least major.minor.patch.
bool isSystemVersionAtLeast(int major, int minor, int patch);

} // namespace vu
