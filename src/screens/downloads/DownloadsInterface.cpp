/*
 * Connects the downloads browser to the rest of the app by storing factories that build a new
 * DownloadManagerViewController on each request. One serves the command screens, the other a
 * settings row, and both pass no value for the second argument.
 */
#include "screens/downloads/DownloadsInterface.h"

#include "ui/shell/CommandScreenMakers.h"
#include "screens/downloads/DownloadManagerViewController.h"
#include "ui/editors/SettingsRows.h"

namespace vu {

DownloadsScreenMakers& downloadsScreenMakers()
{
    // Built on the first call and shared by all callers, so a maker set through the returned
    // reference is seen everywhere.
    static DownloadsScreenMakers makers;
    return makers;
}

void installDownloadsInterface()
{
    commandScreenMakers().downloads = [](User& user) -> CommandScreenMakers::Screen {
        return std::make_shared<DownloadManagerViewController>(&user, std::nullopt, nullptr);
    };
    SettingsRows::registerScreen("DownloadManagerViewController",
        [](const SettingsRows::Row&, const std::optional<std::string>&, const std::optional<std::string>&,
            TableViewController& from) -> std::shared_ptr<platform::ViewController> {
            // The settings screen shows its counts anew once the downloads browser is gone for good.
            std::weak_ptr<platform::Responder> weakFrom = from.weak_from_this();
            // The weak pointer lets the settings screen be destroyed while the browser is open;
            // the callback then does nothing.
            return std::make_shared<DownloadManagerViewController>(from.user(), std::nullopt, [weakFrom] {
                if (auto live = std::static_pointer_cast<TableViewController>(weakFrom.lock()))
                    live->reloadSections();
            });
        });
}

} // namespace vu
