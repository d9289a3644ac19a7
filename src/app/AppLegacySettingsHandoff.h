#pragma once

#include "users/settings/LegacySettingsHandoff.h"

namespace vu {

// The app's answer to the settings conversion's hand-overs: the browser identities go to the page
// loading services, the per-site dark modes and host trust decisions to the site rules.
class AppLegacySettingsHandoff final : public LegacySettingsHandoff {
public:
    bool takesDarkModeRules(User&) override;
    bool takesServerTrusts(User&) override;
    void appendDarkModeRule(User&, const platform::Dictionary& rule) override;
    void setServerTrust(User&, std::string_view domain, bool allow) override;
    void convertBrowserIds(User&, const platform::Dictionary& legacySettings) override;
};

} // namespace vu
