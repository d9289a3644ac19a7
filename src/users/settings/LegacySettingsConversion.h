#pragma once

#include <functional>
#include <string_view>

namespace vu {

class LegacySettingsHandoff;
class User;
class UserManager;

// The standard default that marks the conversion of the older generation's settings as done.
inline constexpr std::string_view kHasConvertedLegacySettingsKey = "hasConvertedLegacySettings";

// Converts every user's settings from the older generation, once per installation: the
// administrator, the kiosk user, the guest, then the custom users in list order. For each user
// `beforeEachUser` runs first (the tab stores convert their older session folder there), then
// the user's settings store converts its keys. Afterwards the conversion is marked done, whatever
// the single runs found. False, and nothing done, when it had been done before.
bool migrateLegacySettingsOnce(
    UserManager&, LegacySettingsHandoff&, const std::function<void(User&)>& beforeEachUser = {});

} // namespace vu
