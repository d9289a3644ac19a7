/*
 * Offers the ways to reload a page, chosen from the user's preferences, in a menu that has no tab.
 * With no tab, the rows use list titles and plain icons.
 */
#include "screens/commands/menus/ReloadMenuViewController.h"

#include "users/DictionaryReaders.h"
#include "users/Settings.h"
#include "users/User.h"

namespace vu {

std::vector<ToolbarItemType> ReloadMenuViewController::items(User& user)
{
    // The defaults decide for missing keys: with neither preference stored, the list is reload,
    // reloadFromOrigin and reloadImages.
    std::vector<ToolbarItemType> items { ToolbarItemType::reload, ToolbarItemType::reloadFromOrigin };
    auto& prefs = user.settings().prefs();
    if (dictionaryBool("filtersEnabled", prefs, false))
        items.push_back(ToolbarItemType::reloadWithoutFilters);
    if (!dictionaryBool("showImages", prefs, false))
        items.push_back(ToolbarItemType::reloadImages);
    return items;
}

std::shared_ptr<ReloadMenuViewController> ReloadMenuViewController::make(User& user, SelectionHandler selectionHandler)
{
    // The list is fixed when the menu is made.
    auto fixed = items(user);
    // The handler ignores the type it is given and returns the captured copy.
    return std::make_shared<ReloadMenuViewController>(std::nullopt, nullptr, user, ToolbarItemType::rootMenu, false,
        [fixed](ToolbarItemType) { return fixed; }, std::move(selectionHandler), OpenURLHandler {});
}

void ReloadMenuViewController::configure()
{
    setOptimalPreferredWidth(300.0);
}

} // namespace vu
