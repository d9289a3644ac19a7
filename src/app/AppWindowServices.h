#pragma once

#include "models/tabs/shell/WindowServices.h"

namespace vu {

// The app's answers to what its browser windows and tabs ask of it: the windows of the connected
// scenes, the scenes' end, the watch manager and the user's widget pages. Installed once at start.
class AppWindowServices final : public WindowServices {
public:
    std::vector<BrowserWindowRoot*> windowRoots() const override;
    void requestSceneDestruction(std::string_view sessionId) override;
    void updateWatchContext(ShellTab*) override;
    void addWidgetPage(User&, std::shared_ptr<ShellTab>) override;

    // Makes the app's answers the current ones, for the life of the process.
    static void install();
};

} // namespace vu
