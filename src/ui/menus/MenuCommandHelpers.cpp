/*
 * Searches the menus held by a builder and replaces or removes matching entries. walkMenu does the
 * search; each editing function supplies a test and a change, and the change builds a new list of
 * children and puts it back with replaceMenu. Because replacing creates new menus, a change looks
 * its menu up again by identifier instead of keeping a pointer from the walk.
 */
#include "ui/menus/MenuCommandHelpers.h"

#include "platform/foundation/ASCIIText.h"
#include "platform/ui/Action.h"
#include "platform/ui/Command.h"
#include "platform/ui/Menu.h"

#include <algorithm>
#include <functional>
#include <string>

namespace vu {

namespace {

// Changes the menu with `identifier` for its matched child; the child's position is that in the
// menu's children as the walk found them.
using MenuChange = std::function<void(std::string_view identifier, platform::MenuBuilder&,
    const std::shared_ptr<platform::MenuElement>& matched, std::size_t position)>;
using ChildMatch = std::function<bool(const platform::MenuElement&)>;

// Submenus are walked where they stand and are not themselves tested. The return after a change
// ends only the current level: for a submenu with a match, followed by matching commands A and B,
// the submenu's match and A are changed, B is not.
void walkMenu(std::string_view menuIdentifier, platform::MenuBuilder& builder, const ChildMatch& matches,
    const MenuChange& change)
{
    // A change replaces menus, and with them the text a caller's identifier may point into.
    const std::string identifier(menuIdentifier);
    auto* menu = builder.menu(identifier);
    if (!menu)
        return;
    // The walk keeps its own list: changing a submenu replaces it in this menu's children.
    auto children = menu->children();
    for (std::size_t position = 0; position < children.size(); ++position) {
        auto& child = children[position];
        if (auto* submenu = dynamic_cast<platform::Menu*>(child.get())) {
            walkMenu(std::string(submenu->identifier()), builder, matches, change);
            continue;
        }
        if (matches(*child)) {
            change(identifier, builder, child, position);
            return;
        }
    }
}

// The wanted text is lowered once and owned by the returned test, so the caller's view need not
// outlive this call. Elements that are no commands do not match.
ChildMatch commandWithActionContaining(std::string_view text)
{
    return [wanted = platform::asciiLowercased(text)](const platform::MenuElement& element) {
        auto* command = dynamic_cast<const platform::Command*>(&element);
        return command && platform::asciiLowercased(command->actionName()).find(wanted) != std::string::npos;
    };
}

std::shared_ptr<platform::Menu> inlineMenu(platform::Menu::Children children, std::string identifier = {})
{
    return platform::Menu::make({}, std::move(children), std::move(identifier), platform::kMenuDisplayInline);
}

} // namespace

void removeMenuCommands(std::string_view text, std::string_view menuIdentifier, platform::MenuBuilder& builder)
{
    walkMenu(menuIdentifier, builder, commandWithActionContaining(text),
        [](std::string_view identifier, platform::MenuBuilder& builder, const auto& matched, std::size_t) {
            // The change runs only for a menu the walk has just found, so the lookup is used
            // without a null test.
            auto children = builder.menu(identifier)->children();
            // Found by pointer identity, not by title or action, so another command that looks the
            // same is not taken out instead.
            if (auto found = std::ranges::find(children, matched); found != children.end())
                children.erase(found);
            builder.replaceMenu(identifier, inlineMenu(std::move(children)));
        });
}

void removeMenuActions(std::string_view text, std::string_view menuIdentifier, platform::MenuBuilder& builder)
{
    auto matches = [text = std::string(text)](const platform::MenuElement& element) {
        auto* action = dynamic_cast<const platform::Action*>(&element);
        return action && action->identifier().find(text) != std::string::npos;
    };
    walkMenu(menuIdentifier, builder, matches,
        [](std::string_view identifier, platform::MenuBuilder& builder, const auto&, std::size_t position) {
            // The menu's current children: submenus the walk changed before the match stay changed.
            auto children = builder.menu(identifier)->children();
            // The position comes from the walk's older list but still fits, since replacing a
            // submenu exchanges one child for one and shifts nothing.
            children.erase(children.begin() + static_cast<std::ptrdiff_t>(position));
            builder.replaceMenu(identifier, inlineMenu(std::move(children), std::string(identifier)));
        });
}

void setMenuCommandImage(std::shared_ptr<platform::Image> image, bool keepsTitle, std::string_view text,
    std::string_view menuIdentifier, platform::MenuBuilder& builder)
{
    // Capturing by reference is enough because the walk runs to its end before this function
    // returns.
    walkMenu(menuIdentifier, builder, commandWithActionContaining(text),
        [&](std::string_view identifier, platform::MenuBuilder& builder, const auto& matched, std::size_t) {
            auto children = builder.menu(identifier)->children();
            auto found = std::ranges::find(children, matched);
            if (found == children.end())
                return;
            // The command is copied so that the shared original stays as it is. The cast holds
            // because the test accepts only commands.
            auto copy = std::make_shared<platform::Command>(static_cast<const platform::Command&>(*matched));
            // The title must be read before it is cleared below, or the image would get an empty
            // label.
            if (image)
                image->setAccessibilityLabel(copy->title());
            if (!keepsTitle)
                copy->setTitle({});
            copy->setImage(image);
            *found = std::move(copy);
            builder.replaceMenu(identifier, inlineMenu(std::move(children), std::string(identifier)));
        });
}

void appendToRootMenu(std::shared_ptr<platform::Menu> menu, platform::MenuBuilder& builder)
{
    // The builder must have a root menu, as its identifier is read directly.
    builder.insertChildAtEnd(std::move(menu), builder.root()->identifier());
}

void removeFindSelectedCommands(platform::MenuBuilder& builder)
{
    // The walk starts at the root and so reaches commands at every depth; without a root menu
    // there is nothing to do.
    if (builder.root())
        removeMenuCommands("findSelected", builder.root()->identifier(), builder);
}

} // namespace vu
