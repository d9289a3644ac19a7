#pragma once

#include "platform/net/URLResponse.h"

#include <memory>

namespace platform {

// Numbered as the engine numbers them.
enum class NavigationResponsePolicy {
    Cancel = 0,
    Allow = 1,
    Download = 2,
};

// The response of a navigation, before its body is shown.
struct NavigationResponse {
    std::shared_ptr<const URLResponse> response;
    bool isForMainFrame { true };
    // The engine can show content of the response's MIME type.
    bool canShowMIMEType { true };
};

} // namespace platform
