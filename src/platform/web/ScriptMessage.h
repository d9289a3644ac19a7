#pragma once

#include "platform/foundation/Value.h"
#include "platform/web/ContentWorld.h"
#include "platform/web/FrameInfo.h"

#include <optional>
#include <string>

namespace platform {

class WebView;

// What a page posted to a message handler: the handler's name, the body converted to a
// property-list value (null for undefined and null), the world and frame it came from.
struct ScriptMessage {
    std::string name;
    Value body;
    ContentWorld world { ContentWorld::page() };
    std::optional<FrameInfo> frameInfo;
    // The web view of the page; valid during the delivery only.
    WebView* webView { nullptr };
};

} // namespace platform
