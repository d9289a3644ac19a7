/*
 * Takes a command out of a menu tree by walking the builder's menus recursively. Action names are
 * matched as lowercased substrings, so the text "findSelected" is compared as "findselected". The
 * menu is not edited in place: the builder is handed a function that returns the shortened child
 * list.
 */
#include "commands/menus/MenuCommandHelpers.h"

#include "platform/foundation/ASCIIText.h"
#include "platform/ui/Command.h"
#include "platform/ui/Menu.h"

#include <algorithm>
#include <string>

namespace vu {

void removeMenuCommands(std::string_view text, std::string_view menuIdentifier, platform::MenuBuilder& builder)
{
    auto* menu = builder.menu(menuIdentifier);
    if (!menu)
        return;
    auto wanted = platform::asciiLowercased(text);
    // Loops over a copy, because the recursive calls and replaceChildren can change the menu's
    // children during the walk.
    for (auto& child : std::vector(menu->children())) {
        if (auto* submenu = dynamic_cast<platform::Menu*>(child.get())) {
            // The recursion looks a submenu up by its identifier, so one with an empty identifier
            // is skipped.
            if (!submenu->identifier().empty())
                removeMenuCommands(text, submenu->identifier(), builder);
            continue;
        }
        auto* command = dynamic_cast<platform::Command*>(child.get());
        if (!command || platform::asciiLowercased(command->actionName()).find(wanted) == std::string::npos)
            continue;
        builder.replaceChildren(menuIdentifier, [&](const platform::Menu::Children& children) {
            auto remaining = children;
            // Searches the list the builder passes in; if the child is no longer there, the list
            // goes back unchanged.
            if (auto found = std::ranges::find(remaining, child); found != remaining.end())
                remaining.erase(found);
            return remaining;
        });
        return;
    }
}

void removeFindSelectedCommands(platform::MenuBuilder& builder)
{
    if (builder.root())
        removeMenuCommands("findSelected", builder.root()->identifier(), builder);
}

} // namespace vu
