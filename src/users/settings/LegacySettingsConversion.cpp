#include "users/settings/LegacySettingsConversion.h"

#include "platform/foundation/UserDefaults.h"
#include "users/settings/LegacySettingsHandoff.h"
#include "users/Settings.h"
#include "users/User.h"
#include "users/UserManager.h"

namespace vu {

namespace {

    // Whether the user's settings still keep old rules after a conversion or hand-over. What was
    // handed over is written at once: the mark that nothing is kept must not reach the disk ahead
    // of the rules, or a quick quit would leave them in the settings with no launch to hand them
    // over.
    bool stillKeepsLegacyStores(User& user, bool keptBefore)
    {
        if (user.settings().keepsLegacyStores())
            return true;
        if (keptBefore)
            user.flushStores();
        return false;
    }

    void markHandedOverUnlessKept(bool keepsAny)
    {
        if (!keepsAny)
            platform::UserDefaults::standard().setObject(kHasHandedOverLegacyStoresKey, true);
    }

} // namespace

bool migrateLegacySettingsOnce(
    UserManager& users, LegacySettingsHandoff& handoff, const std::function<void(User&)>& beforeEachUser)
{
    auto& defaults = platform::UserDefaults::standard();
    if (defaults.objectForKey(kHasConvertedLegacySettingsKey).boolValue())
        return false;
    bool keepsAny = false;
    users.forEachUser([&](User& user) {
        if (beforeEachUser)
            beforeEachUser(user);
        auto& settings = user.settings();
        bool keptBefore = settings.keepsLegacyStores();
        settings.migrateLegacyKeys(handoff);
        keepsAny = stillKeepsLegacyStores(user, keptBefore) || keepsAny;
    });
    defaults.setObject(kHasConvertedLegacySettingsKey, true);
    markHandedOverUnlessKept(keepsAny);
    return true;
}

void handOverKeptLegacyStores(UserManager& users, LegacySettingsHandoff& handoff)
{
    if (platform::UserDefaults::standard().boolForKey(kHasHandedOverLegacyStoresKey))
        return;
    bool keepsAny = false;
    users.forEachUser([&](User& user) {
        // Settings that nothing could take from are not read; what they may keep stays for later.
        if (!handoff.takesDarkModeRules(user) && !handoff.takesServerTrusts(user)) {
            keepsAny = true;
            return;
        }
        auto& settings = user.settings();
        bool keptBefore = settings.keepsLegacyStores();
        settings.handOverKeptLegacyStores(handoff);
        keepsAny = stillKeepsLegacyStores(user, keptBefore) || keepsAny;
    });
    markHandedOverUnlessKept(keepsAny);
}

} // namespace vu
