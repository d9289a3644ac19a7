#include "app/AppLegacySettingsHandoff.h"

#include "models/loading/BrowserIdManager.h"
#include "models/loading/LoadingStores.h"
#include "models/siterules/DarkModeManager.h"
#include "models/siterules/ServerTrustManager.h"
#include "users/User.h"

namespace vu {

// Every user has its dark modes and its list of trust decisions: both take the old rules.
bool AppLegacySettingsHandoff::takesDarkModeRules(User&) { return true; }

bool AppLegacySettingsHandoff::takesServerTrusts(User&) { return true; }

void AppLegacySettingsHandoff::appendDarkModeRule(User& user, const platform::Dictionary& rule)
{
    user.darkModes().appendItem(rule);
}

void AppLegacySettingsHandoff::setServerTrust(User& user, std::string_view domain, bool allow)
{
    // An old "no" asks again rather than blocking: the older app asked for such hosts.
    user.serverTrusts().setTrust(allow ? TrustDecision::allow : TrustDecision::ask, domain, std::nullopt);
}

void AppLegacySettingsHandoff::convertBrowserIds(User& user, const platform::Dictionary& legacySettings)
{
    LoadingStores::shared().browserId(user).convertLegacySettings(legacySettings);
}

} // namespace vu
