#pragma once

#include <memory>
#include <string_view>

namespace platform {
class Image;
class Menu;
class MenuBuilder;
}

namespace vu {

// Edits of the system's menus (the menu bar, the edit menu over selected text) while a
// responder builds them. The first three walk the builder's menu with that identifier and, depth
// first, each of its submenus, and change at most one element per menu and call: the first match
// in child order. A changed menu is put back through the builder as a new inline menu without
// title. A menu the builder does not know changes nothing.

// Removes a command whose action name contains the text, both compared in lower case. The new
// menu gets a fresh identifier of its own.
void removeMenuCommands(std::string_view text, std::string_view menuIdentifier, platform::MenuBuilder&);

// Removes an action whose identifier contains the text as written. The menu keeps its identifier.
void removeMenuActions(std::string_view text, std::string_view menuIdentifier, platform::MenuBuilder&);

// Replaces a command whose action name contains the text (compared in lower case) by a copy that
// shows the image, and no title unless `keepsTitle`; the image then carries the command's title
// for screen readers. The menu keeps its identifier.
void setMenuCommandImage(std::shared_ptr<platform::Image>, bool keepsTitle, std::string_view text,
    std::string_view menuIdentifier, platform::MenuBuilder&);

// Adds the menu as the last child of the builder's root menu.
void appendToRootMenu(std::shared_ptr<platform::Menu>, platform::MenuBuilder&);

// Takes the menu bar's "find the selected text" command out while a screen or field that
// searches on its own is in the responder chain: removeMenuCommands of "findSelected" from the
// builder's root menu down.
void removeFindSelectedCommands(platform::MenuBuilder&);

} // namespace vu
