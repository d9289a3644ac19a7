#pragma once

#include <string_view>

namespace platform {
class MenuBuilder;
}

namespace vu {

// In the builder's menu with that identifier and, depth first, in each of its submenus:
// removes the first command whose action name contains the text (both compared in lower
// case). Each menu loses at most one command per call; a menu the builder does not know
// changes nothing.
void removeMenuCommands(std::string_view text, std::string_view menuIdentifier, platform::MenuBuilder&);

// Takes the menu bar's "find the selected text" command out while a screen or field that
// searches on its own is in the responder chain: removeMenuCommands of "findSelected" from the
// builder's root menu down.
void removeFindSelectedCommands(platform::MenuBuilder&);

} // namespace vu
