/*
 * Lets the collection editor list and change the cookie rules of one collection, named by its
 * position in the cookie filter manager. Each operation passes that position on together with the
 * row, and the rules stay in the manager. A row shows the rule's domain and its type. The add
 * actions create a rule with a preset domain or carry an existing rule over to another collection.
 */
#include "screens/filters/CustomGroupCookieFilters.h"

#include "models/filters/CookieFilterManager.h"
#include "screens/filters/FilterViewActions.h"
#include "ui/editors/FilterCheckItemCell.h"
#include "foundation/locale/LocalizedString.h"

namespace vu {

int CustomGroupCookieFilters::count() const { return cookieFilters().cookieFilterCount(m_index); }

std::optional<platform::Dictionary> CustomGroupCookieFilters::item(int index) const
{
    // Row first, then collection; moveCookieFilter takes the collection first. Both are integers,
    // so the compiler would not notice a swap.
    return cookieFilters().cookieFilter(index, m_index);
}

void CustomGroupCookieFilters::moveItem(int from, int to) { cookieFilters().moveCookieFilter(m_index, from, to); }

void CustomGroupCookieFilters::removeItem(int index) { cookieFilters().removeCookieFilter(index, m_index); }

void CustomGroupCookieFilters::replaceItem(int index, const platform::Dictionary& rule, bool, bool)
{
    cookieFilters().replaceCookieFilter(rule, index, m_index);
}

void CustomGroupCookieFilters::setEnabled(int index, bool all, bool enabled)
{
    cookieFilters().setCookieFilterEnabled(index, all, m_index, enabled);
}

std::optional<std::string> CustomGroupCookieFilters::title() const { return localizedString("CookieFilterRules"); }

std::shared_ptr<CollectionCell> CustomGroupCookieFilters::makeCell(const platform::Dictionary& rule, int)
{
    // A rule without a domain is listed with an empty title.
    auto* domain = platform::find(rule, "domain");
    return FilterCheckItemCell::make(std::string(domain ? domain->stringValue() : ""), cookieFilterTypeTitle(rule),
        isCheckedRecord(rule));
}

std::vector<platform::Dictionary> CustomGroupCookieFilters::addActions(std::optional<std::string_view> key, std::optional<int>) const
{
    // No key means the plain add action, and an unknown key gives no actions.
    if (!key || *key == "addCustomFilter")
        return { filterAddAction("AddCustomFilter", "addCustomFilter") };
    if (*key != "moveFilterToGroup")
        return {};
    std::vector<platform::Dictionary> actions;
    auto& filters = cookieFilters();
    for (int position = 0; position < std::ssize(filters.cookieCollections()); ++position) {
        auto collection = filters.cookieFilterGroup(position);
        // A collection that cannot be read keeps its place with an empty title, so positions match
        // the manager's list when the chosen one comes back.
        actions.push_back(moveToGroupAction(collection ? titleOf(*collection) : std::string(), position));
    }
    return actions;
}

void CustomGroupCookieFilters::performAddAction(std::optional<int> row, const platform::Dictionary& action, AddActionCompletion completion)
{
    auto key = actionKey(action);
    auto& filters = cookieFilters();
    if (key == "addCustomFilter") {
        filters.addCookieFilter(std::string(kNewRuleDomain), m_index);
        // Counted after the add, so the new rule is reported as the last row.
        if (completion)
            completion(count() - 1);
        return;
    }
    if (key && row) {
        auto target = moveTarget(action, m_index, static_cast<int>(filters.cookieCollections().size()));
        // The rule is fetched only for a valid target and before the removal, which would shift
        // the next rule into its row. If either is missing, the source collection is left
        // untouched.
        if (auto rule = target ? filters.cookieFilter(*row, m_index) : std::nullopt) {
            filters.removeCookieFilter(*row, m_index);
            filters.appendCookieFilter(std::move(*rule), *target);
        }
    }
    if (completion)
        completion(std::nullopt);
}

} // namespace vu
