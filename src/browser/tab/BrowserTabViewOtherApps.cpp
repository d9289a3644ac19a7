// Addresses the tab hands to other apps.

#include "browser/tab/BrowserTabView.h"

#include "platform/ui/Application.h"

namespace vu {

void BrowserTabView::openInOtherApp(const platform::URL& address, std::optional<std::string>)
{
    platform::Application::shared().openURL(address.absoluteString());
}

} // namespace vu
