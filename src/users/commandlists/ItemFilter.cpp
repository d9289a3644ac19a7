#include "users/commandlists/ItemFilter.h"

#include <algorithm>

namespace vu {

namespace {

bool isSeparatorItem(ToolbarItemType type)
{
    return type == ToolbarItemType::separator || type == ToolbarItemType::separatorLine;
}

// Removes the excluded entries from the end backwards. Dropping an entry can bring two equal
// neighbours together; they merge once, unless the follower is the last entry.
void removeExcluded(CommandList& items, const std::vector<int>& excluded)
{
    for (auto position = static_cast<std::ptrdiff_t>(items.size()) - 1; position >= 0; --position) {
        auto type = items[position];
        if (type.isSubmenu() || std::ranges::find(excluded, type.rawValue()) == excluded.end())
            continue;
        items.erase(items.begin() + position);
        auto follower = static_cast<std::size_t>(position);
        if (follower >= 1 && follower + 1 < items.size() && items[follower - 1] == items[follower])
            items.erase(items.begin() + position);
    }
}

void tidy(CommandList& items, ItemFilterContext context)
{
    auto [first, last] = std::ranges::unique(items);
    items.erase(first, last);
    if (!items.empty() && isSeparatorItem(items.front()))
        items.erase(items.begin());
    if (items.empty())
        return;
    // A palette may end with a separator line that users place as a line of its own.
    bool dropsTrailing = items.back() == ToolbarItemType::separator
        || (items.back() == ToolbarItemType::separatorLine && context == ItemFilterContext::defaults);
    if (dropsTrailing)
        items.pop_back();
}

} // namespace

std::optional<CommandList> filterItems(
    std::optional<CommandList> items, ItemFilterContext context, const std::optional<std::vector<int>>& excludedItems)
{
    if (!items || !excludedItems)
        return items;
    removeExcluded(*items, *excludedItems);
    if (context != ItemFilterContext::stored)
        tidy(*items, context);
    return items;
}

} // namespace vu
