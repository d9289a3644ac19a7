#pragma once

#include "platform/ui/MenuElement.h"

#include <functional>
#include <span>
#include <string_view>
#include <vector>

namespace platform {

using MenuOptions = std::uint32_t;
inline constexpr MenuOptions kMenuDisplayInline = 1 << 0;
inline constexpr MenuOptions kMenuDestructive = 1 << 1;
inline constexpr MenuOptions kMenuSingleSelection = 1 << 5;

// A menu or submenu: a title and an ordered list of elements.
class Menu : public MenuElement {
public:
    using Children = std::vector<std::shared_ptr<MenuElement>>;

    // A menu made without an identifier gets a fresh one of its own, as the system's menus do,
    // so a builder can always find it again.
    static std::shared_ptr<Menu> make(std::string title, Children children, std::string identifier = {},
        MenuOptions options = 0, std::shared_ptr<Image> image = nullptr);

    const std::string& identifier() const { return m_identifier; }
    MenuOptions options() const { return m_options; }
    const Children& children() const { return m_children; }
    void setChildren(Children children) { m_children = std::move(children); }
    std::shared_ptr<Menu> menuByReplacingChildren(Children) const;

    // The element reached by following titles through submenus, e.g. {"Sort", "By Name"};
    // nothing when a title is missing on the way.
    std::shared_ptr<MenuElement> elementAtTitlePath(std::span<const std::string_view> titles) const;
    // The submenu with this identifier, this menu included, searched depth first.
    Menu* menuWithIdentifier(std::string_view identifier);

private:
    std::string m_identifier;
    MenuOptions m_options { 0 };
    Children m_children;
};

// Edits a menu tree while a responder contributes to it (the main menu, an edit menu).
class MenuBuilder {
public:
    explicit MenuBuilder(std::shared_ptr<Menu> root)
        : m_root(std::move(root))
    {
    }

    const std::shared_ptr<Menu>& root() const { return m_root; }
    Menu* menu(std::string_view identifier) { return m_root->menuWithIdentifier(identifier); }
    void replaceChildren(std::string_view identifier, const std::function<Menu::Children(const Menu::Children&)>&);
    // Puts the menu where the menu with that identifier sits (the root included); nothing
    // happens when the builder knows no such menu.
    void replaceMenu(std::string_view identifier, std::shared_ptr<Menu>);
    void insertChildAtStart(std::shared_ptr<MenuElement>, std::string_view identifier);
    void insertChildAtEnd(std::shared_ptr<MenuElement>, std::string_view identifier);
    // Removes the submenu with this identifier from wherever it sits.
    void removeMenu(std::string_view identifier);

private:
    std::shared_ptr<Menu> m_root;
};

} // namespace platform
