#pragma once

#include "screens/commands/menus/MenuController.h"

#include <memory>
#include <vector>

namespace platform {
class View;
}

namespace vu {

// The menu of the twin-mode commands: twin mode on or off, swapping the panes and the
// arrangements that fit the window.
class TwinBrowserMenuViewController final : public MenuController {
public:
    using MenuController::MenuController;

    // `isTwinModeActive`: the window's root holds more than one pane.
    static std::shared_ptr<TwinBrowserMenuViewController> make(
        User&, platform::View* sourceView, bool isTwinModeActive, SelectionHandler);
    // The entries for a window of that size (none: the source view is in no window).
    static std::vector<ToolbarItemType> items(bool isTwinModeActive, std::optional<platform::Size> windowSize);
    // Makes the twin command open this menu (the command set's screen maker).
    static void installScreenMaker();
};

} // namespace vu
