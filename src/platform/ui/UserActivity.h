#pragma once

#include "platform/foundation/Value.h"

#include <optional>
#include <string>

namespace platform {

// A unit of user activity handed between windows and launches (restoration, Handoff).
struct UserActivity {
    std::string activityType;
    std::optional<std::string> title;
    Dictionary userInfo;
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
