#pragma once

#include "platform/foundation/URL.h"
#include "platform/web/NavigationAction.h"

#include <deque>
#include <string>

typedef struct _WebKitUserContentManager WebKitUserContentManager;
typedef struct _JSCValue JSCValue;

namespace platform {

// The engine puts every frame's navigation to the action policy without saying which frame
// asks. This finds out what it can: a script of the backend's own world runs in every frame
// and reports each link click and form submission (its address, the frame it comes from and
// the frame its target names) before the engine asks about the navigation, since both travel
// the same channel from the web process in order. Loads the app started, back-forward moves,
// reloads and redirects of a main-frame load are the main frame's. Whatever is left unplaced
// (an iframe's own load, a page script setting an address) is reported as a sub-frame
// navigation with the frame marked unknown.
class WebKitGTKFramePlacement {
public:
    // Adds the script and its message handler to the view's content manager, out of reach of
    // the app's own scripts and handlers.
    explicit WebKitGTKFramePlacement(WebKitUserContentManager*);
    ~WebKitGTKFramePlacement();
    WebKitGTKFramePlacement(const WebKitGTKFramePlacement&) = delete;
    WebKitGTKFramePlacement& operator=(const WebKitGTKFramePlacement&) = delete;

    // What the backend knows of the view when the engine asks.
    struct ViewState {
        std::optional<URL> pageURL;
        // The app's own load that the engine has not started yet.
        std::optional<URL> appLoadURL;
        // A main-frame load has started and not committed.
        bool isMainFrameLoadProvisional { false };
    };
    // Sets the action's source and target frames (the action's type, request and flags are set).
    void place(NavigationAction&, bool isRedirect, const ViewState&);
    // A new page is coming: reports of the old one go.
    void forgetReports() { m_reports.clear(); }

    static constexpr std::string_view kHandlerName = "vuFramePlacement";

private:
    enum class Target { MainFrame, SubFrame, NewWindow, Unknown };
    struct Report {
        bool isForm { false };
        std::string url;
        Target target { Target::Unknown };
        std::string sourceURL;
        bool sourceIsMainFrame { true };
    };
    static void messageReceived(WebKitUserContentManager*, JSCValue*, void* placement);
    void received(JSCValue*);
    std::optional<Report> takeReport(bool isForm, const URL&);

    WebKitUserContentManager* m_manager;
    std::deque<Report> m_reports;
};

} // namespace platform
