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
    // The person using the page asked for it (a click, a key), as the engine tells.
    bool isUserGesture { false };
    // The engine did not say which frame loads, and the backend could not place it: the
    // target frame is then reported as a sub-frame, so that nothing meant only for a page's
    // own main-frame loads acts on it.
    bool isFrameUnknown { false };
};

} // namespace platform
