#include "browser/window/BrowserViewController.h"

#include "addressbar/url/WebURL.h"
#include "browser/tab/BrowserTabView.h"

namespace vu {

std::shared_ptr<BrowserTabView> BrowserViewController::newTab(const std::optional<WebURL>&, NewTabOptions) { return nullptr; }
std::shared_ptr<BrowserTabView> BrowserViewController::newTabForPopup(platform::WebViewConfiguration, bool) { return nullptr; }
void BrowserViewController::newTab(const std::optional<WebURL>&, const PaneNewTab&) { }
void BrowserViewController::activateTab(int) { }
void BrowserViewController::closeTab(int, bool, bool, bool) { }
void BrowserViewController::saveTabs() { }
void BrowserViewController::updateTabCount(bool) { }
void BrowserViewController::handleTabsWereClosed(const platform::Notification&) { }
void BrowserViewController::requestMediaPlaybackStates(int, std::function<void(bool, bool)>) { }
void BrowserViewController::openTabContextMenu(int, platform::View*) { }
void BrowserViewController::connectTab(BrowserTabView&) { }
void BrowserViewController::activateTabWithURL(std::string_view) { }
void BrowserViewController::mediaPlaybackState(BrowserTabView&, std::function<void(bool)> completion) { completion(false); }
std::string BrowserViewController::homePageAddress() const { return {}; }

} // namespace vu
