#pragma once

#include "platform/foundation/Value.h"

#include <string_view>

namespace vu {

class User;

// Where the conversion of the older generation's settings hands over what now lives in the
// stores of later subsystems: the per-site dark modes, the decisions about hosts whose
// certificates do not pass, and the browser identities. Those subsystems answer it; the app
// installs the answer for the launches that convert the settings.
class LegacySettingsHandoff {
public:
    virtual ~LegacySettingsHandoff() = default;

    // Whether the user's dark modes, and its list of server-trust decisions, exist to take the
    // old rules now. While one does not, its old key stays in the settings, so that no old value
    // is lost, and a later launch hands it over (handOverKeptLegacyStores).
    virtual bool takesDarkModeRules(User&) = 0;
    virtual bool takesServerTrusts(User&) = 0;

    // Appends one rule {"filter": String, "mode": Int} to the user's dark modes and saves them.
    virtual void appendDarkModeRule(User&, const platform::Dictionary& rule) = 0;
    // The user's old answer for the certificates of `domain`: allow them, or ask again.
    virtual void setServerTrust(User&, std::string_view domain, bool allow) = 0;
    // {"customIds", "customNames", "filters", "defaultId"} of the old settings, each only when it
    // was readable; the dictionary may be empty.
    virtual void convertBrowserIds(User&, const platform::Dictionary& legacySettings) = 0;
};

} // namespace vu
