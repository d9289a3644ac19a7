#pragma once

#include <functional>
#include <string_view>

namespace vu {

class LegacySettingsHandoff;
class User;
class UserManager;

// The standard default that marks the conversion of the older generation's settings as done.
inline constexpr std::string_view kHasConvertedLegacySettingsKey = "hasConvertedLegacySettings";
// The standard default that marks the old rules of every user as handed over, nothing kept: a
// launch then reads no user's settings for them. What brings kept rules back into a user's
// settings (an import, the guest's saved defaults) removes it.
inline constexpr std::string_view kHasHandedOverLegacyStoresKey = "hasHandedOverLegacyStores";

// Converts every user's settings from the older generation, once per installation: the
// administrator, the kiosk user, the guest, then the custom users in list order. For each user
// `beforeEachUser` runs first (the tab stores convert their older session folder there), then
// the user's settings store converts its keys; a user without a folder has nothing to convert and
// is left unopened. Afterwards the conversion is marked done, whatever the single runs found, and
// the hand-over too when no user's settings keep anything. False, and nothing done, when it had
// been done before.
bool migrateLegacySettingsOnce(
    UserManager&, LegacySettingsHandoff&, const std::function<void(User&)>& beforeEachUser = {});

// Hands the old dark-mode rules and server-trust decisions that the conversion kept, for want of
// their store, to the stores that take them now, and marks it done once nothing is kept. Only the
// settings of users whose stores take something are read, and none once the hand-over is done.
void handOverKeptLegacyStores(UserManager&, LegacySettingsHandoff&);

} // namespace vu
