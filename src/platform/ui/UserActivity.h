#pragma once

#include "platform/foundation/Value.h"

#include <optional>
#include <string>
#include <vector>

namespace platform {

// A unit of user activity handed between windows and launches (restoration, Handoff).
struct UserActivity {
    std::string activityType;
    std::optional<std::string> title;
    Dictionary userInfo;
    // The web page the activity shows, for a device without the app.
    std::optional<std::string> webpageURL;
    // Offered to the user's other devices (Handoff).
    bool isEligibleForHandoff { false };
    // The user-info keys every copy of the activity carries.
    std::vector<std::string> requiredUserInfoKeys;
    bool operator==(const UserActivity&) const = default;
};

// A home-screen quick action.
struct ShortcutItem {
    std::string type;
    std::string localizedTitle;
    Dictionary userInfo;
};

// A URL the system asks a scene to open.
struct OpenURLContext {
    std::string url;
    std::optional<std::string> sourceApplication;
};

} // namespace platform
