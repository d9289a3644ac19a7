/*
 * Connects the settings screens to the hooks and registries through which other code opens them,
 * so that code needs no knowledge of the concrete classes. Link rows find a screen by its
 * registered name, while commands, the downloads browser and the QR code opener call a stored
 * function. The functions capture nothing and take the user and presenter as arguments, so they
 * serve whichever user is passed. The hooks work only after this has run.
 */
#include "screens/settings/SettingsScreens.h"

#include "ui/shell/CommandScreenMakers.h"
#include "screens/downloads/DownloadsInterface.h"
#include "screens/settings/DownloadRulesListViewController.h"
#include "screens/settings/HistoryViewController.h"
#include "screens/settings/DocumentViewController.h"
#include "screens/settings/OnboardingViewController.h"
#include "screens/settings/QRCodeScannerViewController.h"
#include "ui/editors/SettingsRows.h"
#include "screens/settings/iCloudAllFilesController.h"
#include "screens/settings/SettingsRootViewController.h"
#include "screens/settings/SettingsViewController.h"
#include "ui/controls/QRCodeScannerOpener.h"

namespace vu {

void installSettingsScreens()
{
    SettingsViewController::registerScreen();
    DocumentViewController::registerScreen();
    // The news after an update.
    static OnboardingNewInAppScreen newInApp;
    // Only the address is handed over, so the object is static: it has to outlive this function.
    NewInAppScreen::setCurrent(&newInApp);
    qrCodeScannerOpener() = [](User& user, platform::ViewController& presenter, std::shared_ptr<platform::View> anchor,
                                bool canBecomeFirstResponder, std::shared_ptr<platform::Image> image,
                                QRCodeScannerViewController::OpenURLHandler open,
                                QRCodeScannerViewController::TextHandler insert) {
        // Without an anchor view the source keeps its default value, and the scanner receives that
        // instead of a view.
        PopoverSource source;
        if (anchor)
            source = std::move(anchor);
        QRCodeScannerViewController::instantiate(
            &user, presenter, std::move(source), canBecomeFirstResponder, std::move(image), std::move(open), std::move(insert));
    };
    commandScreenMakers().settings = [](platform::ViewController& presenter, User& user,
                                         std::optional<std::string> sessionId, std::function<void()> closed) {
        // The command opens the window with asAdmin false; the administrator's form is reached
        // from the configure button of a user list.
        SettingsRootViewController::present(presenter, &user, false, std::move(sessionId), std::move(closed));
    };
    // The history command lists the user's history by day.
    commandScreenMakers().history = [](User& user, CommandScreenMakers::OpenURLHandler open) -> CommandScreenMakers::Screen {
        return std::make_shared<HistoryViewController>(user, std::move(open));
    };
    // The downloads browser's rules button opens the list of the user's download rules.
    downloadsScreenMakers().downloadRules = [](User& user) -> std::shared_ptr<platform::ViewController> {
        return std::make_shared<DownloadRulesListViewController>(user);
    };
    // The iCloud settings list every file in the container.
    SettingsRows::registerScreen("iCloudAllFilesController",
        [](const SettingsRows::Row&, const std::optional<std::string>&, const std::optional<std::string>&,
            TableViewController& from) -> std::shared_ptr<platform::ViewController> {
            // Loading is started before the screen is returned, so whoever shows it has no further
            // call to make.
            auto screen = std::make_shared<iCloudAllFilesController>(from.user());
            screen->loadFiles();
            return screen;
        });
}

} // namespace vu
