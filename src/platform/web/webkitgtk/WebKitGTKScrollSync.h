#pragma once

#include "platform/ui/Geometry.h"

#include <functional>
#include <string_view>

typedef struct _WebKitUserContentManager WebKitUserContentManager;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _JSCValue JSCValue;

namespace platform {

// The engine scrolls its page itself. A script of the backend's own world in the main frame
// reports the page's scroll offset and size (CSS pixels) whenever it scrolls, resizes or
// grows; the web view's scroll view follows in view points (CSS pixels times the zoom level),
// and an offset the app sets scrolls the page there.
class WebKitGTKScrollSync {
public:
    using Report = std::function<void(Point offset, Size contentSize)>;
    WebKitGTKScrollSync(WebKitUserContentManager*, Report);
    ~WebKitGTKScrollSync();
    WebKitGTKScrollSync(const WebKitGTKScrollSync&) = delete;
    WebKitGTKScrollSync& operator=(const WebKitGTKScrollSync&) = delete;

    // Scrolls the page to the offset in view points.
    void scrollTo(WebKitWebView*, Point offset, double zoomLevel);

    static constexpr std::string_view kHandlerName = "vuScrollSync";

private:
    static void messageReceived(WebKitUserContentManager*, JSCValue*, void* sync);

    WebKitUserContentManager* m_manager;
    Report m_report;
};

} // namespace platform
