// Operations of the pane whose concern is built in another file group. Each block is a
// placeholder that does nothing; whoever builds the concern deletes its block here and defines
// the operations in their own file.
#include "browser/window/BrowserViewController.h"

namespace vu {

// Command dispatcher and link opening
void BrowserViewController::performLinkAction(ToolbarItemType, std::optional<platform::URL>, std::optional<platform::URL>,
    std::optional<platform::URL>, std::optional<platform::Point>, std::optional<bool>, std::optional<std::string>) { }

// Window services
ItemsCollection::Suggestions BrowserViewController::matchingOpenTabs(std::string_view, int, bool, bool) { return {}; }
void BrowserViewController::confirmDownload(const platform::URL&, std::optional<std::string>, std::optional<platform::URL>, bool) { }
void BrowserViewController::confirmDownload(const platform::URL&, std::optional<std::string>, std::optional<platform::URL>,
    std::optional<bool>, bool, BrowserTabView*) { }
void BrowserViewController::saveImage(const std::optional<platform::URL>&, std::shared_ptr<platform::Image>, const std::string&,
    ToolbarItemType, std::shared_ptr<platform::View>) { }
void BrowserViewController::updatePinTabButtons() { }
void BrowserViewController::updatePrivateModeButtons() { }
void BrowserViewController::updateDarkModeButtons() { }
void BrowserViewController::updateStatusBarView() { }
void BrowserViewController::updateAutoFullscreen(double, double, double) { }
void BrowserViewController::applyPullGestureSettings() { }
void BrowserViewController::applyOrientationFullscreen() { }
void BrowserViewController::animateBackgroundTabOpening(int) { }

} // namespace vu
