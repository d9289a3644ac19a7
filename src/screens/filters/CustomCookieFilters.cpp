/*
 * Lets the collection editor list and change the user's cookie filter collections. Rows are read
 * from the cookie filter manager on each call, and nothing is cached here. Moving and removing
 * edit the manager's list in place and then save it, while replacing and switching are left to the
 * manager's own calls. Adding either appends an empty-handed group with a localized name or
 * imports the factory collections.
 */
#include "screens/filters/CustomCookieFilters.h"

#include "models/filters/CookieFilterManager.h"
#include "screens/filters/FilterViewActions.h"
#include "foundation/collections/MoveElement.h"
#include "ui/editors/FilterCheckItemCell.h"
#include "foundation/locale/LocalizedString.h"
#include "foundation/storage/PropertyList.h"

namespace vu {

int CustomCookieFilters::count() const { return static_cast<int>(cookieFilters().cookieCollections().size()); }

std::optional<platform::Dictionary> CustomCookieFilters::item(int index) const { return cookieFilters().cookieFilterGroup(index); }

void CustomCookieFilters::moveItem(int from, int to)
{
    auto& filters = cookieFilters();
    moveElement(filters.mutableCookieCollections(), from, to);
    // The list was edited through a mutable reference, behind the manager's back, so the save has
    // to follow the edit.
    filters.saveCollections();
}

void CustomCookieFilters::removeItem(int index)
{
    auto& filters = cookieFilters();
    auto& collections = filters.mutableCookieCollections();
    // Erasing at or past the end is undefined, so a stale row is ignored without a save. The
    // signed size keeps a negative index from turning into a huge unsigned one.
    if (index < 0 || index >= std::ssize(collections))
        return;
    collections.erase(collections.begin() + index);
    filters.saveCollections();
}

void CustomCookieFilters::replaceItem(int index, const platform::Dictionary& collection, bool, bool)
{
    cookieFilters().replaceCookieFilterGroup(index, collection);
}

void CustomCookieFilters::setEnabled(int index, bool all, bool enabled)
{
    cookieFilters().setCookieFilterGroupEnabled(index, all, enabled);
}

std::shared_ptr<CollectionCell> CustomCookieFilters::makeCell(const platform::Dictionary& collection, int)
{
    return FilterCheckItemCell::make(titleOf(collection), entryCountDetail(collection, "childs"), isCheckedRecord(collection));
}

std::vector<platform::Dictionary> CustomCookieFilters::addActions(std::optional<std::string_view> key, std::optional<int>) const
{
    // The factory defaults are offered only when no particular action is asked for.
    if (key)
        return { filterAddAction("AddFilterGroup", "addFilterGroup") };
    return { filterAddAction("AddFilterGroup", "addFilterGroup"), filterAddAction("InstallDefaults", "installDefaults") };
}

void CustomCookieFilters::performAddAction(std::optional<int>, const platform::Dictionary& action, AddActionCompletion completion)
{
    auto key = actionKey(action);
    if (!key)
        return;
    auto& filters = cookieFilters();
    if (*key == "addFilterGroup") {
        filters.addCookieFilterGroup(localizedString("FilterGroup"));
        // Counted after the add: when three collections become four, the completion gets row 3.
        if (completion)
            completion(count() - 1);
        return;
    }
    // The factory collections missing by title, and in the others the rules missing by domain.
    auto defaults = PropertyList::load(CookieFilterManager::kDefaultsResourceName, "plist");
    // A resource that is missing or is not a list of records becomes an empty list, so the import
    // below has nothing to add.
    platform::Value collections = defaults && isRecords(*defaults) ? *defaults : platform::Value(platform::Array {});
    if (auto data = PropertyList::data(collections))
        filters.importCookieFilters(&*data, true);
    // Several collections may have changed, so no single new row is named.
    if (completion)
        completion(std::nullopt);
}

} // namespace vu
