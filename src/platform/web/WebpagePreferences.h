#pragma once

namespace platform {

// Numbered as the engine numbers them.
enum class ContentMode {
    Recommended = 0,
    Mobile = 1,
    Desktop = 2,
};

// Settings of one navigation: the configuration holds the defaults, and the navigation-action
// decision may hand back changed ones for the page it lets load.
struct WebpagePreferences {
    bool allowsContentJavaScript { true };
    ContentMode preferredContentMode { ContentMode::Recommended };
    bool isLockdownModeEnabled { false };

    bool operator==(const WebpagePreferences&) const = default;
};

} // namespace platform
