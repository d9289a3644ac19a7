/*
 * Connects browser windows and tabs to the app's singletons and to the user's widgets, mostly by
 * forwarding a call. Only windowRoots does work of its own, collecting the roots anew on each
 * call.
 */
#include "app/AppWindowServices.h"

#include "app/AppDelegate.h"
#include "app/ViewController.h"
#include "app/WatchManager.h"
#include "app/WidgetManager.h"
#include "platform/ui/Window.h"
#include "users/User.h"

namespace vu {

std::vector<BrowserWindowRoot*> AppWindowServices::windowRoots() const
{
    std::vector<BrowserWindowRoot*> roots;
    for (auto* window : AppDelegate::allWindows()) {
        // The cast gives null for a window whose root is another controller or missing, so such
        // windows are left out.
        if (auto* root = dynamic_cast<ViewController*>(window->rootViewController()))
            roots.push_back(root);
    }
    return roots;
}

void AppWindowServices::requestSceneDestruction(std::string_view sessionId)
{
    AppDelegate::requestSceneDestruction(sessionId);
}

void AppWindowServices::updateWatchContext(ShellTab* tab) { WatchManager::shared().updateApplicationContext(tab); }

void AppWindowServices::addWidgetPage(User& user, std::shared_ptr<ShellTab> tab) { user.widgets().addPage(std::move(tab)); }

void AppWindowServices::install()
{
    static AppWindowServices services;
    WindowServices::setCurrent(&services);
}

} // namespace vu
