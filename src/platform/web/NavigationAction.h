#pragma once

#include "platform/net/URLRequest.h"
#include "platform/web/FrameInfo.h"

#include <optional>

namespace platform {

// Numbered as the engine numbers them.
enum class NavigationType {
    LinkActivated = 0,
    FormSubmitted = 1,
    BackForward = 2,
    Reload = 3,
    FormResubmitted = 4,
    Other = -1,
};

// Numbered as the engine numbers them.
enum class NavigationActionPolicy {
    Cancel = 0,
    Allow = 1,
    Download = 2,
    // Allow, without handing a universal link to its app.
    AllowWithoutTryingAppLink = 3,
};

// A navigation about to start: what asked for it, the request, the frame it comes from and
// the frame it loads in (none for a new window).
struct NavigationAction {
    NavigationType navigationType { NavigationType::Other };
    URLRequest request;
    std::optional<FrameInfo> sourceFrame;
    std::optional<FrameInfo> targetFrame;
    // The engine would download it by itself (a link with a "download" attribute).
    bool shouldPerformDownload { false };
};

} // namespace platform
