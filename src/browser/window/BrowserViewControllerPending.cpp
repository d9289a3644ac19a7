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

} // namespace vu
