// The tab's start page: the schemes that serve it, tile snapshots after page loads, and adding
// the tab's page as a tile.

#include "app/AppTabServices.h"

#include "browser/tab/BrowserTabView.h"
#include "models/startpage/Quickstarter.h"
#include "screens/startpage/QuickstarterUrlSchemeHandler.h"
#include "users/User.h"

namespace vu {

void AppTabServices::registerQuickstarterSchemes(platform::WebViewConfiguration& configuration, User* user)
{
    QuickstarterUrlSchemeHandler::registerQuickstarterSchemes(configuration, user);
}

void AppTabServices::updateTileSnapshot(BrowserTabView& tab)
{
    if (auto* user = tab.user())
        user->quickstarter().updateTileSnapshot(tab);
}

void AppTabServices::addToQuickstarter(BrowserTabView& tab, platform::ViewController& presenter)
{
    if (auto* user = tab.user())
        user->quickstarter().addPageInteractive(tab, &presenter, nullptr);
}

} // namespace vu
