#pragma once

#include "platform/foundation/Value.h"

#include <optional>
#include <string>
#include <string_view>

namespace vu {

// The pieces the filter collection views share: add actions and the target of a move.

// {"title": the interface text of `titleKey`, "key": key}; without a key, the title alone.
platform::Dictionary filterAddAction(std::string_view titleKey, std::optional<std::string_view> key);
// A move to a group: {"title", "key": "moveFilterToGroup", "index": the position as text}.
platform::Dictionary moveToGroupAction(std::string title, int position);
// The action's "key" when it is a text.
std::optional<std::string> actionKey(const platform::Dictionary& action);
// The target group of a move: "index" as a text of an optional sign and digits, when it names
// another group than `ownIndex` and one of the `groupCount` that exist.
std::optional<int> moveTarget(const platform::Dictionary& action, int ownIndex, int groupCount);
// A group's "title", or the empty text.
std::string titleOf(const platform::Dictionary&);
// "(" + the number of entries of the list under `key` + ")".
std::string entryCountDetail(const platform::Dictionary&, std::string_view key);
std::string entryCountDetail(std::size_t count);
// Whether "enabled" is the Boolean true.
bool isCheckedRecord(const platform::Dictionary&);

} // namespace vu
