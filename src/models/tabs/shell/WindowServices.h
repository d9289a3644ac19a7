#pragma once

#include <memory>
#include <string_view>
#include <vector>

namespace vu {

class BrowserWindowRoot;
class ShellTab;
class User;

// What the browser's windows and tabs ask of the app around them: its other windows and their
// scenes, the watch and the widgets. The app answers it and installs its answers at start; until
// then there are no other windows, and the watch and the widgets hear nothing.
class WindowServices {
public:
    virtual ~WindowServices() = default;

    // The installed services (borrowed), else the answers of a window alone.
    static WindowServices& current();
    static void setCurrent(WindowServices*);

    // The root controllers of the app's browser windows, in scene order.
    virtual std::vector<BrowserWindowRoot*> windowRoots() const { return {}; }
    // Asks the system to end the window scene of that session.
    virtual void requestSceneDestruction(std::string_view /*sessionId*/) { }
    // The watch's context follows the tab shown and its scrolling.
    virtual void updateWatchContext(ShellTab*) { }
    // Pins the tab's page to the user's widgets.
    virtual void addWidgetPage(User&, std::shared_ptr<ShellTab>) { }
};

} // namespace vu
