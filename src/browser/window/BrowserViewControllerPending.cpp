// Operations of the pane whose concern is built in another file group. Each block is a
// placeholder that does nothing; whoever builds the concern deletes its block here and defines
// the operations in their own file.
#include "browser/window/BrowserViewController.h"

namespace vu {

// Command dispatcher and link opening
void BrowserViewController::performAction(ToolbarItemType) { }
void BrowserViewController::performAction(ToolbarItemType, std::optional<platform::URL>, std::optional<URLDestionation>) { }
void BrowserViewController::performAction(ToolbarItemType, TabActionArguments) { }
void BrowserViewController::performAction(ToolbarElement*, std::optional<ToolbarItemType>, TabActionArguments) { }
void BrowserViewController::openURL(const WebURL&) { }
void BrowserViewController::openURL(const WebURL&, std::optional<bool>) { }
void BrowserViewController::openURL(const WebURL&, platform::View*, std::optional<platform::Rect>, bool, std::optional<bool>) { }
void BrowserViewController::performLinkAction(ToolbarItemType, std::optional<platform::URL>, std::optional<platform::URL>,
    std::optional<platform::URL>, std::optional<platform::Point>, std::optional<bool>, std::optional<std::string>) { }

// Tab-group handlers of the tabs list
void BrowserViewController::activateTabWithURL(std::string_view) { }
void BrowserViewController::closeTabInGroup(std::optional<int>, std::optional<int>, std::optional<std::string>) { }
void BrowserViewController::moveTabInGroup(int, int, const std::string&) { }
void BrowserViewController::activateTabInGroup(int, const std::string&) { }
void BrowserViewController::addTabInGroup(std::optional<std::string>, std::optional<std::string>, bool, const std::string&) { }
void BrowserViewController::pinTabInGroup(bool, int, const std::string&) { }
void BrowserViewController::addTabToGroup(int, std::optional<std::string>, std::optional<std::string>) { }

// Tab context menu
void BrowserViewController::showTabContextMenu(bool, bool, std::shared_ptr<BrowserTabView>, int, platform::View*, int) { }

// Privacy shield and dimming
void BrowserViewController::updateBrightnessOverlay(double, bool) { }
void BrowserViewController::makePrivacyShield(bool) { }
void BrowserViewController::showPrivacyShield() { }
void BrowserViewController::fadeOutPrivacyShield() { }

// Twin panes and fullscreen
void BrowserViewController::toggleFullscreenMode() { }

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
