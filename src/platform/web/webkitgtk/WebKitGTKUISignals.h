#pragma once

typedef struct _WebKitWebView WebKitWebView;

namespace platform {

class WebKitGTKWebViewBackend;

// What a page asks of the app's interface, from the engine's signals to the view's UI delegate:
// new windows and window.close(), script dialogs and media-capture permissions; and the end
// of the web process, which the navigation delegate hears of. Without a UI delegate the
// delegate's defaults apply: no window, dialogs dismissed at once, permissions denied.
class WebKitGTKUISignals {
public:
    // Connects the handlers to the backend's engine view; the backend's own disconnection
    // removes them.
    static void connect(WebKitGTKWebViewBackend&);

    // While the UI delegate makes the web view of a window the page opens: the opener's engine
    // view, which the new engine view must be related to (same web process, window.opener).
    // The first backend made during that call takes it; nothing otherwise.
    static WebKitWebView* takeOpenerOfNewWindow();

    struct Handlers;
};

} // namespace platform
