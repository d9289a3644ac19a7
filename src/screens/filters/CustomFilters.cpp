/*
 * Lets the collection editor list and change the user's filter groups. Rows come from the engine's
 * group summaries, and each edit is handed to the engine by position. Adding appends a group at
 * once, whereas installing the defaults finishes through a callback, so the completion is called
 * from two different places.
 */
#include "screens/filters/CustomFilters.h"

#include "models/filters/FilterManager.h"
#include "screens/filters/FilterViewActions.h"
#include "ui/editors/FilterCheckItemCell.h"
#include "foundation/locale/LocalizedString.h"

namespace vu {

namespace {

    // Marks some stored titles and is cut off before a title reaches the editor.
    constexpr std::string_view kCustomFiltersTitlePrefix = "_FM_";

} // namespace

// The list needs titles, switches and counts, never the records: right after a start it shows
// before they are read.
int CustomFilters::count() const { return engine().groupCount(); }

std::optional<platform::Dictionary> CustomFilters::item(int index) const
{
    auto group = engine().groupSummary(index);
    if (!group)
        return std::nullopt;
    // A title of "_FM_Ads" is returned as "Ads"; one without the prefix stays as it is.
    if (auto title = titleOf(*group); title.starts_with(kCustomFiltersTitlePrefix))
        (*group)["title"] = title.substr(kCustomFiltersTitlePrefix.size());
    return group;
}

void CustomFilters::moveItem(int from, int to) { engine().moveFilterGroup(from, to); }

void CustomFilters::removeItem(int index) { engine().removeFilterGroup(index, FilterCollectionKind::groups); }

void CustomFilters::replaceItem(int index, const platform::Dictionary& group, bool, bool)
{
    engine().replaceFilterGroup(index, group);
}

void CustomFilters::setEnabled(int index, bool all, bool enabled)
{
    // The position counts among the groups, so the kind has to go along with it, as in removeItem.
    engine().setCollectionEnabled(index, all, enabled, FilterCollectionKind::groups);
}

std::shared_ptr<CollectionCell> CustomFilters::makeCell(const platform::Dictionary& group, int row)
{
    // A group of a large list keeps its rules apart from its record: the engine counts them.
    auto count = engine().groupFilterCount(row);
    return FilterCheckItemCell::make(titleOf(group), entryCountDetail(static_cast<std::size_t>(count)), isCheckedRecord(group));
}

std::vector<platform::Dictionary> CustomFilters::addActions(std::optional<std::string_view> key, std::optional<int>) const
{
    if (key)
        return { filterAddAction("AddFilterGroup", "addFilterGroup") };
    return { filterAddAction("AddFilterGroup", "addFilterGroup"), filterAddAction("InstallDefaults", "installDefaults") };
}

void CustomFilters::performAddAction(std::optional<int>, const platform::Dictionary& action, AddActionCompletion completion)
{
    if (actionKey(action) == "installDefaults") {
        // The callback owns the completion, since the engine may call it after this method has
        // returned.
        engine().installDefaultFilters([completion = std::move(completion)] {
            if (completion)
                completion(std::nullopt);
        });
        // Without this return a new empty group would be added as well.
        return;
    }
    // Each action other than the defaults ends here, even one without a key. The new group is
    // reported as the last row, counted after the add.
    engine().addFilterGroup(localizedString("FilterGroup"));
    if (completion)
        completion(count() - 1);
}

} // namespace vu
