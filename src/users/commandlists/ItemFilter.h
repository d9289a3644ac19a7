#pragma once

#include "commands/ToolbarItemType.h"

#include <optional>
#include <vector>

namespace vu {

// The kind of command list being filtered; the raw values are those the callers pass.
enum class ItemFilterContext : int {
    stored = 0, // a list read from the settings
    available = 1, // a palette of commands that may be placed in a list
    defaults = 2, // a built-in list used where the settings hold none
};

// Removes the commands a user may not use (the raw values in `excludedItems`) from a copy of
// the list. The nine submenu commands always stay: what a submenu becomes is decided from its
// contents. Palettes and built-in lists are tidied afterwards (runs of equal entries merged, a
// separator at either end dropped); a stored list is never tidied. Without an excluded list
// the list comes back unchanged, and nothing comes back for nothing.
std::optional<CommandList> filterItems(
    std::optional<CommandList> items, ItemFilterContext, const std::optional<std::vector<int>>& excludedItems);

} // namespace vu
