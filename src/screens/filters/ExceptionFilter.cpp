/*
 * Lets the collection editor list and change the entries of one exception group, named by its
 * position in the engine. Each operation passes the group and the row on, and the entries stay in
 * the engine. A row shows the stored pattern, whether the entry blocks the page or exempts it from
 * the filters, and whether its pattern proved too slow. The add actions create an entry or move
 * one to another group.
 */
#include "screens/filters/ExceptionFilter.h"

#include "models/filters/FilterManager.h"
#include "screens/filters/FilterViewActions.h"
#include "ui/editors/FilterCheckItemCell.h"
#include "foundation/locale/LocalizedString.h"

namespace vu {

int ExceptionFilter::count() const { return engine().exceptionFilterCount(m_index); }

// Group first, then row, as when moving, replacing and switching; removeExceptionFilter takes the
// row first. Both are integers, so a swap would compile.
std::optional<platform::Dictionary> ExceptionFilter::item(int index) const { return engine().exceptionFilter(m_index, index); }

void ExceptionFilter::moveItem(int from, int to) { engine().moveExceptionFilter(m_index, from, to); }

void ExceptionFilter::removeItem(int index) { engine().removeExceptionFilter(index, m_index); }

void ExceptionFilter::replaceItem(int index, const platform::Dictionary& record, bool, bool)
{
    engine().replaceExceptionFilter(m_index, index, record);
}

void ExceptionFilter::setEnabled(int index, bool all, bool enabled)
{
    engine().setExceptionFilterEnabled(m_index, index, all, enabled);
}

std::optional<std::string> ExceptionFilter::title() const { return localizedString("FilterRules"); }

std::shared_ptr<CollectionCell> ExceptionFilter::makeCell(const platform::Dictionary& record, int)
{
    auto* filter = platform::find(record, "filter");
    auto* action = platform::find(record, "action");
    // Only an integer action of 0 blocks the page. A missing action, another number or another
    // type is shown as ignoring the filters.
    bool blocks = action && action->isInteger() && action->integerValue() == 0;
    // The matcher is asked with the same text the row shows, so the string is moved into the cell
    // only after that question.
    auto pattern = std::string(filter ? filter->stringValue() : "");
    auto detail = localizedString(blocks ? "BlockPage" : "IgnoreAppFilters");
    // An entry the matcher stopped running says so, since it no longer acts.
    if (engine().exceptionMatcher().isTooSlow(pattern))
        detail += " · " + localizedString("PatternTooSlow");
    return FilterCheckItemCell::make(std::move(pattern), std::move(detail), isCheckedRecord(record));
}

std::vector<platform::Dictionary> ExceptionFilter::addActions(std::optional<std::string_view> key, std::optional<int>) const
{
    // No key means the plain add action, and an unknown key gives no actions.
    if (!key || *key == "addCustomFilter")
        return { filterAddAction("AddExceptionFilter", "addCustomFilter") };
    if (*key != "moveFilterToGroup")
        return {};
    std::vector<platform::Dictionary> actions;
    auto& groups = engine().exceptionCollections();
    for (int position = 0; position < std::ssize(groups); ++position) {
        // An entry that is not a dictionary still yields an action with an empty title; skipping
        // it would shift the positions of the groups after it.
        auto* group = groups[position].dictionary();
        actions.push_back(moveToGroupAction(group ? titleOf(*group) : std::string(), position));
    }
    return actions;
}

void ExceptionFilter::performAddAction(std::optional<int> row, const platform::Dictionary& action, AddActionCompletion completion)
{
    auto key = actionKey(action);
    auto& filters = engine();
    if (key == "addCustomFilter") {
        filters.addExceptionFilter(std::string(kNewFilterPattern), m_index);
        // Counted after the add, so the new entry is reported as the last row.
        if (completion)
            completion(count() - 1);
        return;
    }
    if (key && row) {
        auto target = moveTarget(action, m_index, static_cast<int>(filters.exceptionCollections().size()));
        // The entry is read before its removal, since the row names another entry afterwards. With
        // no valid target or no such entry, nothing is removed and the completion is still called.
        if (auto record = target ? filters.exceptionFilter(m_index, *row) : std::nullopt) {
            filters.removeExceptionFilter(*row, m_index);
            filters.addExceptionFilterRecord(std::move(*record), *target);
        }
    }
    if (completion)
        completion(std::nullopt);
}

} // namespace vu
