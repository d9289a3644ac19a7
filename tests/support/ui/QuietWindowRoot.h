#pragma once

#include "ui/shell/BrowserPane.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vu::test {

// A browser window's root for tests that need one to be there (a screen finds its pane through
// it) and drive none of its twin or scene calls: each does nothing.
class QuietWindowRoot : public BrowserWindowRoot {
public:
    User* user() const override { return nullptr; }
    std::optional<std::string> sceneSessionId() const override { return std::nullopt; }
    std::vector<BrowserPane*> browserPanes() const override { return {}; }
    BrowserPane* currentBrowserPane() const override { return nullptr; }
    void addBrowserController(std::shared_ptr<platform::ViewController>, TwinBrowserMode, TwinBrowserAspectRatio) override { }
    void detachPane(platform::ViewController&) override { }
    void setTwinOrientation(TwinBrowserMode) override { }
    void setTwinAspectRatio(TwinBrowserAspectRatio) override { }
    void layoutBrowserControllers() override { }
    void focusOtherBrowserController() override { }
    void swapBrowserControllers() override { }
    void updateSceneTitle() override { }
    void updateBrowsingActivity() override { }
    bool prefersStatusBarHidden() const override { return false; }
};

} // namespace vu::test
