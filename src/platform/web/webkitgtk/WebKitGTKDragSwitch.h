#pragma once

typedef struct _WebKitUserContentManager WebKitUserContentManager;
typedef struct _WebKitUserScript WebKitUserScript;
typedef struct _WebKitWebView WebKitWebView;

namespace platform {

// Whether links, pictures and text can be dragged out of the page. The engine starts its drags
// itself, with no switch of its own; a script of the backend's own world in every frame cancels
// each drag the page begins while dragging is off (in-page drags too, as the original's switch of
// the content's drag interaction does).
class WebKitGTKDragSwitch {
public:
    explicit WebKitGTKDragSwitch(WebKitUserContentManager*);
    ~WebKitGTKDragSwitch();
    WebKitGTKDragSwitch(const WebKitGTKDragSwitch&) = delete;
    WebKitGTKDragSwitch& operator=(const WebKitGTKDragSwitch&) = delete;

    // For the pages still to load and the one the view shows.
    void setEnabled(WebKitWebView*, bool);

private:
    void installScript(bool enabled);

    WebKitUserContentManager* m_manager;
    WebKitUserScript* m_script { nullptr };
    bool m_isEnabled { true };
};

} // namespace platform
