#pragma once

#include "platform/net/URLRequest.h"
#include "platform/web/NavigationAction.h"

#include <optional>
#include <string>

namespace vu {

class Settings;

// What the user's privacy settings change in the request of a main-frame navigation: the
// "DNT" and "Sec-GPC" headers added, the "Referer" taken out. The navigation policy and the
// tab's own loads both ask here, so a request the tab makes already looks like the one the
// policy would send again.
struct PrivacyHeaders {
    std::optional<std::string> doNotTrack;
    bool sendsPrivacyControl { false };
    bool removesReferrer { false };

    // None when the settings leave this navigation's request as it is.
    static std::optional<PrivacyHeaders> forNavigation(
        const Settings&, platform::NavigationType, bool isSameSite, bool allowsUniversalLinks);

    void applyTo(platform::URLRequest&) const;
    // The request already has every header added here and no "Referer" to take out.
    bool areCarriedBy(const platform::URLRequest&) const;
};

} // namespace vu
