#include "browser/window/BrowserViewController.h"

namespace vu {

void BrowserViewController::restoreTabs(bool) { }
void BrowserViewController::switchTabGroup(const std::string&) { }
void BrowserViewController::switchTabGroup(std::string_view) { }
void BrowserViewController::restoreTabsFromSession(const platform::Notification&) { }
void BrowserViewController::replaceTabs(const platform::Array&) { }
std::string BrowserViewController::currentGroup() const { return {}; }

} // namespace vu
