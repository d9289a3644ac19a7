#pragma once

#include "platform/foundation/Value.h"

#include <string_view>

namespace vu {

class User;

// Where the conversion of the older generation's settings hands over what now lives in the
// stores of later subsystems: the per-site dark modes, the decisions about hosts whose
// certificates do not pass, and the browser identities. Those subsystems answer it; the app
// installs the answer for the launch that converts the settings.
class LegacySettingsHandoff {
public:
    virtual ~LegacySettingsHandoff() = default;

    // Appends one rule {"filter": String, "mode": Int} to the user's dark modes and saves them.
    virtual void appendDarkModeRule(User&, const platform::Dictionary& rule) = 0;
    // The user's old answer for the certificates of `domain`: allow them, or ask again.
    virtual void setServerTrust(User&, std::string_view domain, bool allow) = 0;
    // {"customIds", "customNames", "filters", "defaultId"} of the old settings, each only when it
    // was readable; the dictionary may be empty.
    virtual void convertBrowserIds(User&, const platform::Dictionary& legacySettings) = 0;
};

} // namespace vu
