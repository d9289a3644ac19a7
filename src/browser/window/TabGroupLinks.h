#pragma once

#include "platform/foundation/URL.h"
#include "platform/foundation/Value.h"

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace vu {

class TabSession;

// Opening a link in a tab group the person picks (openInTabGroup, openInBackgroundTabGroup).

// The entries of the group menu: the standard tabs ("idx" "-1"), the user's groups by index,
// and a new group ("-2"); an empty dictionary is a separator.
platform::Array tabGroupMenuEntries(const TabSession&);
// The "idx" of a chosen entry as a number; nothing for a separator or an unreadable value.
std::optional<int> tabGroupMenuIndex(const platform::Dictionary& entry);

// The record a link becomes in another group: its address, private flag, host (or "-") as
// title, and an id of its own.
platform::Dictionary tabRecordForLink(const platform::URL&, bool isPrivate);

// What the window does after the link was filed.
struct OpenLinkHere { }; // the group is the one shown: open the link as a new tab
struct ShowTabGroup {
    std::string groupId;
}; // switch to the group, its new last tab active
struct LinkFiled { }; // filed in the background
using TabGroupLinkOutcome = std::variant<OpenLinkHere, ShowTabGroup, LinkFiled>;

// Files the link in the group (a negative index: the standard tabs) of the pane's window session
// and, in the foreground, makes it the group's active tab. Nothing for an index past the last
// group.
std::optional<TabGroupLinkOutcome> fileLinkInTabGroup(TabSession&, std::optional<std::string_view> windowSessionId,
    std::optional<std::string_view> browserId, int groupIndex, const platform::URL&, bool foreground, bool isPrivate);

} // namespace vu
