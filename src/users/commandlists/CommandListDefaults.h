#pragma once

#include "commands/ToolbarItemType.h"

#include <optional>
#include <string_view>

namespace vu {

// The factory lists of the toolbars and menus and the palettes their editor offers. A list key
// ("topToolbarItems", "actionMenu", ...) with its suffix (a layout or a menu group name) names
// a list; anything else has the empty list.

// The name under which a submenu's group is stored ("Root", "Sharing", ...); nothing for a
// command that is no submenu.
std::optional<std::string_view> menuGroupName(ToolbarItemType menu);

// The factory group of "actionMenu", "faviconMenu" or "contextualMenu"; empty for groups
// without one and for other commands.
CommandList defaultMenuItems(std::string_view menuKey, ToolbarItemType menu);

// The factory list of a list key: the menu keys take a group name as suffix, the window
// toolbars "Large" or anything else for the small layout. The kiosk profile has fullscreen
// toolbars of its own.
CommandList defaultItems(std::string_view listKey, std::string_view suffix, bool isKiosk = false);

// The commands the list editor may offer for a palette key; "actionMenu" and "faviconMenu"
// share one palette, the window toolbars use "toolbarIcons", "fullscreenIcons" and "kioskIcons".
CommandList paletteItems(std::string_view paletteKey);

} // namespace vu
