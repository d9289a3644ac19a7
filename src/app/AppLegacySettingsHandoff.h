#pragma once

#include "users/settings/LegacySettingsHandoff.h"

namespace vu {

// The app's answer to the settings conversion's hand-overs: the browser identities go to the page
// loading services, host trust decisions to the server-trust list of the site rules (through
// LoadingStores, while that list exists). The per-site dark modes have no store yet; their rules
// are not kept.
class AppLegacySettingsHandoff final : public LegacySettingsHandoff {
public:
    void appendDarkModeRule(User&, const platform::Dictionary& rule) override;
    void setServerTrust(User&, std::string_view domain, bool allow) override;
    void convertBrowserIds(User&, const platform::Dictionary& legacySettings) override;
};

} // namespace vu
