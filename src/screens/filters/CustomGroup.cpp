/*
 * Lets the collection editor list and change the rules of one filter group, named by its position
 * in the engine. Each call passes that position with the row, so the object holds no rules itself.
 * Stored patterns are turned back into plain expressions for display, and those the engine would
 * refuse are marked. Besides adding an empty rule, the add actions move a rule to another group or
 * make one from an address the page loaded.
 */
#include "screens/filters/CustomGroup.h"

#include "models/filters/ContentBlockerRules.h"
#include "models/filters/FilterManager.h"
#include "screens/filters/FilterViewActions.h"
#include "screens/filters/PageResources.h"
#include "ui/editors/FilterCheckItemCell.h"
#include "screens/filters/FilterManagerCommands.h"
#include "foundation/locale/LocalizedString.h"

namespace vu {

namespace {

    // The stored filter is an expression as it stands in the engine's JSON: each backslash twice.
    std::string expressionOfStoredFilter(std::string_view stored)
    {
        // Copies each character and skips the second backslash of a pair: two become one, four
        // become two, and a lone one stays. The length test keeps the look ahead inside the text
        // when a backslash comes last.
        std::string expression;
        for (std::size_t position = 0; position < stored.size(); ++position) {
            expression += stored[position];
            if (stored[position] == '\\' && position + 1 < stored.size() && stored[position + 1] == '\\')
                ++position;
        }
        return expression;
    }

} // namespace

int CustomGroup::count() const { return engine().groupFilterCount(m_index); }

// The engine takes the row before the group here and when removing or replacing, but the group
// first when moving or switching. All are plain integers, so a swapped pair would still compile.
std::optional<platform::Dictionary> CustomGroup::item(int index) const { return engine().customFilter(index, m_index); }

void CustomGroup::moveItem(int from, int to) { engine().moveCustomFilter(m_index, from, to); }

void CustomGroup::removeItem(int index) { engine().removeCustomFilter(index, m_index); }

void CustomGroup::replaceItem(int index, const platform::Dictionary& record, bool, bool)
{
    engine().replaceCustomFilter(record, index, m_index);
}

void CustomGroup::setEnabled(int index, bool all, bool enabled) { engine().setCustomFilterEnabled(m_index, index, all, enabled); }

std::optional<std::string> CustomGroup::title() const { return localizedString("FilterRules"); }

std::shared_ptr<CollectionCell> CustomGroup::makeCell(const platform::Dictionary& record, int)
{
    auto* filter = platform::find(record, "filter");
    // A rule the engine refuses is marked where its action would stand: it does nothing.
    auto detail = itemProblem(record) ? localizedString("FilterPatternNotValid") : FilterManager::actionTitle(record).value_or("");
    return FilterCheckItemCell::make(
        expressionOfStoredFilter(filter ? filter->stringValue() : ""), std::move(detail), isCheckedRecord(record));
}

std::optional<std::string> CustomGroup::itemProblem(const platform::Dictionary& record) const
{
    // An empty pattern is one not written yet, not a wrong one.
    auto* filter = platform::find(record, "filter");
    // A record without a pattern is treated like one with an empty pattern.
    auto pattern = filter ? filter->stringValue() : std::string_view();
    // Emptiness is tested first, so an empty pattern never reaches the acceptance check.
    if (pattern.empty() || isAcceptedFilterPattern(pattern))
        return std::nullopt;
    return localizedString("FilterPatternNotValidMessage");
}

std::vector<platform::Dictionary> CustomGroup::addActions(std::optional<std::string_view> key, std::optional<int>) const
{
    // The key chooses which actions are built: no key means adding a rule, and an unknown key
    // gives an empty list.
    if (!key || *key == "addCustomFilter")
        return { filterAddAction("AddCustomFilter", "addCustomFilter") };
    if (*key == "3rdPartyResources")
        return { filterAddAction("3rdPartyResources", "3rdPartyResources") };
    if (*key != "moveFilterToGroup")
        return {};
    std::vector<platform::Dictionary> actions;
    auto& groups = engine().customCollections();
    for (int position = 0; position < std::ssize(groups); ++position) {
        // An entry that is not a dictionary still gets an action, with an empty title, so each
        // position stays the group's index in the engine.
        auto* group = groups[position].dictionary();
        actions.push_back(moveToGroupAction(group ? titleOf(*group) : std::string(), position));
    }
    return actions;
}

void CustomGroup::performAddAction(std::optional<int> row, const platform::Dictionary& action, AddActionCompletion completion)
{
    // No sender or presenter is known on this path, so the page resources action opens no menu.
    performAddAction(row, action, {}, nullptr, std::move(completion));
}

void CustomGroup::performAddAction(std::optional<int> row, const platform::Dictionary& action,
    const platform::PopoverSource& sender,
    platform::ViewController* presenter, AddActionCompletion completion)
{
    auto key = actionKey(action);
    // An action without a key compares unequal to each name, so no separate test is needed.
    if (key == "3rdPartyResources")
        return showPageResources(sender, presenter, std::move(completion));
    auto& filters = engine();
    if (key == "addCustomFilter") {
        filters.addCustomFilter(std::nullopt, m_index);
        if (completion)
            completion(count() - 1);
        return;
    }
    // A move needs a source row; without one, only the completion is called.
    if (key && row) {
        auto target = moveTarget(action, m_index, static_cast<int>(filters.customCollections().size()));
        // The record is read before it is removed, because afterwards the row would name the next
        // rule. Moving row 2 of group 1 to group 0 reads that rule, removes it from group 1 and
        // then adds it to group 0. Without a valid target or record nothing is removed.
        if (auto record = target ? filters.customFilter(*row, m_index) : std::nullopt) {
            filters.removeCustomFilter(*row, m_index);
            filters.addCustomFilterRecord(std::move(*record), *target);
        }
    }
    if (completion)
        completion(std::nullopt);
}

void CustomGroup::showPageResources(
    const platform::PopoverSource& sender, platform::ViewController* presenter, AddActionCompletion completion)
{
    auto* owner = user();
    if (!owner || !presenter)
        return;
    // The choice comes later, when this view may be gone, so the callback keeps the group position
    // and a weak user instead of this object.
    PageResources::offer(*presenter, sender,
        [weak = owner->weakUser(), group = m_index, completion = std::move(completion)](const std::string& address) {
            auto anchor = weak.lock();
            if (!anchor)
                return;
            // The rule blocks that address: read as an expression, its "?" and "." would match others
            // and no longer the address itself.
            auto& filters = (*anchor)->filters();
            filters.addCustomFilter(FilterManagerCommands::literalExpression(address), group);
            // The new row is counted through the engine, since count() would need this view.
            if (completion)
                completion(filters.groupFilterCount(group) - 1);
        });
}

} // namespace vu
