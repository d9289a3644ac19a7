#pragma once

#include "ui/shell/BrowserPane.h"

#include <optional>
#include <string>
#include <vector>

namespace vu::test {

// The pane operations a test of another screen never reaches: each does nothing, so a fake
// pane (of BrowserPane or an interface derived from it) only writes what its screen reads.
template<typename Pane = BrowserPane>
class QuietBrowserPane : public Pane {
public:
    std::optional<std::string> sessionId() const override { return std::nullopt; }
    std::string browserId() const override { return {}; }
    std::vector<SessionTab*> sessionTabs() const override { return {}; }
    void closeTabInGroup(std::optional<int>, std::optional<int>, std::optional<std::string>) override { }
    void moveTabInGroup(int, int, const std::string&) override { }
    void activateTabInGroup(int, const std::string&) override { }
    void addTabInGroup(std::optional<std::string>, std::optional<std::string>, bool, const std::string&) override { }
    void pinTabInGroup(bool, int, const std::string&) override { }
    void addTabToGroup(int, std::optional<std::string>, std::optional<std::string>) override { }
    void switchTabGroup(const std::string&) override { }
    void updateTabCount(bool) override { }
    void updateFiltersButton() override { }
    void updateBrightnessOverlay(double, bool) override { }
    void saveImage(const std::optional<platform::URL>&, std::shared_ptr<platform::Image>, const std::string&,
        ToolbarItemType, std::shared_ptr<platform::View>) override
    {
    }
};

} // namespace vu::test
