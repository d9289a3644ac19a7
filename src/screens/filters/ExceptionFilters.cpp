/*
 * Lets the collection editor list and change the user's exception groups, reading them from the
 * engine and handing each edit back by position. The entries inside a group are only counted here.
 * There is a single way to add, so the add action carries no key and performing it does not look
 * at the action.
 */
#include "screens/filters/ExceptionFilters.h"

#include "models/filters/FilterManager.h"
#include "screens/filters/FilterViewActions.h"
#include "ui/editors/FilterCheckItemCell.h"
#include "foundation/locale/LocalizedString.h"

namespace vu {

int ExceptionFilters::count() const { return static_cast<int>(engine().exceptionCollections().size()); }

std::optional<platform::Dictionary> ExceptionFilters::item(int index) const
{
    auto& groups = engine().exceptionCollections();
    // The range is checked before the entry is touched, and an entry that is not a dictionary
    // counts as absent.
    if (index < 0 || index >= std::ssize(groups) || !groups[index].dictionary())
        return std::nullopt;
    return *groups[index].dictionary();
}

void ExceptionFilters::moveItem(int from, int to) { engine().moveExceptionGroup(from, to); }

void ExceptionFilters::removeItem(int index) { engine().removeExceptionGroup(index); }

void ExceptionFilters::replaceItem(int index, const platform::Dictionary& group, bool, bool)
{
    engine().replaceExceptionGroup(index, group);
}

void ExceptionFilters::setEnabled(int index, bool all, bool enabled) { engine().setExceptionGroupEnabled(index, all, enabled); }

std::shared_ptr<CollectionCell> ExceptionFilters::makeCell(const platform::Dictionary& group, int)
{
    return FilterCheckItemCell::make(titleOf(group), entryCountDetail(group, "filters"), isCheckedRecord(group));
}

std::vector<platform::Dictionary> ExceptionFilters::addActions(std::optional<std::string_view>, std::optional<int>) const
{
    return { filterAddAction("AddExceptionFilter", std::nullopt) };
}

void ExceptionFilters::performAddAction(std::optional<int>, const platform::Dictionary&, AddActionCompletion completion)
{
    engine().addExceptionGroup(localizedString("ExceptionGroup"));
    // Counted after the add: when two groups become three, the completion gets row 2.
    if (completion)
        completion(count() - 1);
}

} // namespace vu
