// The outside links' start page: shared links and commands add tiles, the watch lists them and
// the widgets read their pictures.

#include "app/AppPageStores.h"

#include "app/AppDelegate.h"
#include "app/ViewController.h"
#include "browser/tab/BrowserTabView.h"
#include "platform/ui/Window.h"
#include "screens/startpage/QuickstarterUrlSchemeHandler.h"

#include "models/startpage/Quickstarter.h"
#include "users/User.h"

namespace vu {

namespace {

    // A tile added from outside the page shows at once on the user's start pages that are open.
    void refreshShownStartPages(User& user)
    {
        for (auto* window : AppDelegate::allWindows()) {
            auto* root = dynamic_cast<ViewController*>(window->rootViewController());
            for (auto* pane : root ? root->browserPanes() : std::vector<BrowserPane*> {}) {
                for (auto* tab : pane->tabs()) {
                    if (tab->user() == &user && tab->isShowingStartPage() && tab->webView())
                        QuickstarterUrlSchemeHandler::refreshGroups(*tab->webView(), &user);
                }
            }
        }
    }

} // namespace

void AppPageStores::addQuickstarterPage(User& user, const platform::URL& url, std::optional<std::string> title)
{
    user.quickstarter().addPage(url, std::move(title), 0, true, 0, true);
    refreshShownStartPages(user);
}

platform::Array AppPageStores::quickstarterWatchItems(User& user) { return user.quickstarter().watchItems(); }

std::optional<std::filesystem::path> AppPageStores::quickstarterFolder(User& user)
{
    return user.quickstarter().quickstarterFolder();
}

} // namespace vu
