/*
 * Registers makers for the two synced Firefox screens and builds the history store they use. Each
 * maker runs when its screen is asked for, so a new screen is built every time.
 */
#include "screens/accounts/SyncedFirefoxScreens.h"

#include "screens/accounts/FirefoxBookmarksViewController.h"
#include "screens/accounts/FirefoxHistoryViewController.h"
#include "models/bookmarks/History.h"
#include "ui/shell/CommandScreenMakers.h"
#include "foundation/locale/LocalizedString.h"
#include "users/User.h"

namespace vu {

std::unique_ptr<History> makeSyncedFirefoxHistory(User& user)
{
    // Called for its effect alone; the result isn't needed.
    user.firefoxAccount();
    return ItemsCollection::create<History>(&user, std::nullopt);
}

void installSyncedFirefoxScreens()
{
    commandScreenMakers().firefoxBookmarks = [](User& user, CommandScreenMakers::OpenURLHandler open) {
        auto screen
            = std::make_shared<FirefoxBookmarksViewController>(user, std::nullopt, std::nullopt, std::move(open));
        // The bookmarks screen has no store, so the account is made here; the history screen gets
        // it through makeSyncedFirefoxHistory().
        user.firefoxAccount();
        return CommandScreenMakers::Screen(std::move(screen));
    };
    commandScreenMakers().firefoxHistory = [](User& user, CommandScreenMakers::OpenURLHandler open) {
        auto screen = std::make_shared<FirefoxHistoryViewController>(user, std::move(open));
        screen->setTitle(localizedString("FirefoxHistory"));
        return CommandScreenMakers::Screen(std::move(screen));
    };
}

} // namespace vu
