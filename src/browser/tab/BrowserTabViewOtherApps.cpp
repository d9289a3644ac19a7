// Addresses the tab hands to other apps.

#include "browser/tab/BrowserTabView.h"

#include "foundation/locale/LocalizedString.h"
#include "platform/ui/Application.h"
#include "ui/controls/AlertController.h"

namespace vu {

void BrowserTabView::openInOtherApp(const platform::URL& url, std::optional<std::string> failureFormat)
{
    std::optional<std::string> message;
    if (failureFormat)
        message = localizedFormat(*failureFormat, url.absoluteString());
    platform::Application::shared().openURL(url.absoluteString(), [message](bool opened) {
        if (!opened && message)
            AlertController::postLocalNotification(std::nullopt, *message, "AppLaunchError", true);
    });
}

} // namespace vu
