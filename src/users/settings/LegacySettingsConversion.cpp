#include "users/settings/LegacySettingsConversion.h"

#include "platform/foundation/UserDefaults.h"
#include "users/settings/LegacySettingsHandoff.h"
#include "users/Settings.h"
#include "users/User.h"
#include "users/UserManager.h"

namespace vu {

bool migrateLegacySettingsOnce(
    UserManager& users, LegacySettingsHandoff& handoff, const std::function<void(User&)>& beforeEachUser)
{
    auto& defaults = platform::UserDefaults::standard();
    if (defaults.objectForKey(kHasConvertedLegacySettingsKey).boolValue())
        return false;
    users.forEachUser([&](User& user) {
        if (beforeEachUser)
            beforeEachUser(user);
        user.settings().migrateLegacyKeys(handoff);
    });
    defaults.setObject(kHasConvertedLegacySettingsKey, true);
    return true;
}

void handOverKeptLegacyStores(UserManager& users, LegacySettingsHandoff& handoff)
{
    users.forEachUser([&](User& user) {
        if (handoff.takesDarkModeRules(user) || handoff.takesServerTrusts(user))
            user.settings().handOverKeptLegacyStores(handoff);
    });
}

} // namespace vu
