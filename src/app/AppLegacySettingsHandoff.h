#pragma once

#include "users/settings/LegacySettingsHandoff.h"

namespace vu {

// The app's answer to the settings conversion's hand-overs: the browser identities go to the page
// loading services, host trust decisions to the server-trust list of the site rules (through
// LoadingStores, where that list exists). The per-site dark modes have no store yet: their old
// rules stay in the settings until one takes them.
class AppLegacySettingsHandoff final : public LegacySettingsHandoff {
public:
    bool takesDarkModeRules(User&) override;
    bool takesServerTrusts(User&) override;
    void appendDarkModeRule(User&, const platform::Dictionary& rule) override;
    void setServerTrust(User&, std::string_view domain, bool allow) override;
    void convertBrowserIds(User&, const platform::Dictionary& legacySettings) override;
};

} // namespace vu
