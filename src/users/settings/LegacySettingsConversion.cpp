#include "users/settings/LegacySettingsConversion.h"

#include "platform/foundation/UserDefaults.h"
#include "users/settings/LegacySettingsHandoff.h"
#include "users/Settings.h"
#include "users/User.h"
#include "users/UserManager.h"

namespace vu {

namespace {

    // Runs a conversion or hand-over pass over the user's settings; whether they still keep old
    // rules after it. What was handed over is written at once: the mark that nothing is kept must
    // not reach the disk ahead of the rules, or a quick quit would leave them in the settings with
    // no launch to hand them over.
    bool keepsLegacyStoresAfter(User& user, const std::function<void(Settings&)>& pass)
    {
        auto& settings = user.settings();
        bool keptBefore = settings.keepsLegacyStores();
        pass(settings);
        if (settings.keepsLegacyStores())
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
        // A user that never stored anything has nothing of an earlier version to convert: its
        // stores open when it is first used. Opening them here would write each of them, and for
        // the guest start a whole session from its defaults, at the first start of the app.
        if (!user.hasFolder())
            return;
        if (beforeEachUser)
            beforeEachUser(user);
        keepsAny = keepsLegacyStoresAfter(user, [&](Settings& settings) { settings.migrateLegacyKeys(handoff); })
            || keepsAny;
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
        keepsAny = keepsLegacyStoresAfter(user, [&](Settings& settings) { settings.handOverKeptLegacyStores(handoff); })
            || keepsAny;
    });
    markHandedOverUnlessKept(keepsAny);
}

} // namespace vu
