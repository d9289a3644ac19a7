#pragma once

namespace platform {

// Numbered as the engine numbers them.
enum class InactiveSchedulingPolicy {
    Suspend = 0,
    Throttle = 1,
    None = 2,
};

// Settings of a web view that hold for every page it shows.
struct Preferences {
    double minimumFontSize { 0 };
    bool javaScriptCanOpenWindowsAutomatically { false };
    bool isFraudulentWebsiteWarningEnabled { true };
    bool isTextInteractionEnabled { true };
    bool isElementFullscreenEnabled { false };
    bool shouldPrintBackgrounds { false };
    bool isSiteSpecificQuirksModeEnabled { true };
    InactiveSchedulingPolicy inactiveSchedulingPolicy { InactiveSchedulingPolicy::Suspend };
};

} // namespace platform
