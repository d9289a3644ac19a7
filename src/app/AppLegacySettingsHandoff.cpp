#include "app/AppLegacySettingsHandoff.h"

#include "loading/BrowserIdManager.h"
#include "loading/LoadingStores.h"
#include "loading/ServerTrustStore.h"

namespace vu {

bool AppLegacySettingsHandoff::takesDarkModeRules(User&) { return false; }

bool AppLegacySettingsHandoff::takesServerTrusts(User& user) { return LoadingStores::shared().serverTrusts(user); }

void AppLegacySettingsHandoff::appendDarkModeRule(User&, const platform::Dictionary&) { }

void AppLegacySettingsHandoff::setServerTrust(User& user, std::string_view domain, bool allow)
{
    if (auto* trusts = LoadingStores::shared().serverTrusts(user))
        trusts->setTrust(allow ? TrustDecision::allow : TrustDecision::ask, domain, std::nullopt);
}

void AppLegacySettingsHandoff::convertBrowserIds(User& user, const platform::Dictionary& legacySettings)
{
    LoadingStores::shared().browserId(user).convertLegacySettings(legacySettings);
}

} // namespace vu
