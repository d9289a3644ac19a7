/*
 * Fills the hooks through which other parts of the program reach the settings screens: two classes
 * register themselves, then the `settings` slot gets a closure that presents the root screen.
 * Installing again replaces that closure.
 */
#include "settingsui/SettingsScreens.h"

#include "commands/menus/CommandScreenMakers.h"
#include "settingsui/DocumentViewController.h"
#include "settingsui/SettingsRootViewController.h"
#include "settingsui/SettingsViewController.h"

namespace vu {

void installSettingsScreens()
{
    SettingsViewController::registerScreen();
    DocumentViewController::registerScreen();
    commandScreenMakers().settings = [](platform::ViewController& presenter, User& user,
                                         std::optional<std::string> sessionId, std::function<void()> closed) {
        SettingsRootViewController::present(presenter, &user, false, std::move(sessionId), std::move(closed));
    };
}

} // namespace vu
