#pragma once

#include <functional>
#include <string_view>

typedef struct _WebKitUserContentManager WebKitUserContentManager;
typedef struct _JSCValue JSCValue;

namespace platform {

// The engine says nothing of which element of its page has the focus. A script of the backend's
// own world, in every frame, reports whether the focus is in a text field of the page (a text
// input, a text area or editable content) each time it moves in or out of one.
class WebKitGTKEditingFocus {
public:
    using Report = std::function<void(bool isEditing)>;
    WebKitGTKEditingFocus(WebKitUserContentManager*, Report);
    ~WebKitGTKEditingFocus();
    WebKitGTKEditingFocus(const WebKitGTKEditingFocus&) = delete;
    WebKitGTKEditingFocus& operator=(const WebKitGTKEditingFocus&) = delete;

    static constexpr std::string_view kHandlerName = "vuEditingFocus";

private:
    static void messageReceived(WebKitUserContentManager*, JSCValue*, void* focus);

    WebKitUserContentManager* m_manager;
    Report m_report;
};

} // namespace platform
