/*
 * Builds menu trees, looks elements up by title or identifier, and edits the tree through a
 * builder. The builder finds its target from the root by identifier, copies that menu's child
 * list, changes the copy and sets it back. Menus are edited in place, so a submenu shared with
 * another tree changes there too. An identifier that is not found leaves the tree as it was.
 */
#include "platform/ui/Menu.h"

#include <algorithm>
#include <atomic>
#include <string>

namespace platform {

std::shared_ptr<Menu> Menu::make(std::string title, Children children, std::string identifier, MenuOptions options,
    std::shared_ptr<Image> image)
{
    auto menu = std::make_shared<Menu>();
    menu->setTitle(std::move(title));
    menu->setImage(std::move(image));
    menu->m_children = std::move(children);
    if (identifier.empty()) {
        // The counter is shared by all calls and atomic, so menus made on different threads still
        // get distinct numbers; the first is "menu.1".
        static std::atomic<unsigned> s_counter { 0 };
        identifier = "menu." + std::to_string(++s_counter);
    }
    menu->m_identifier = std::move(identifier);
    menu->m_options = options;
    return menu;
}

std::shared_ptr<Menu> Menu::menuByReplacingChildren(Children children) const
{
    // The copy keeps title, image, options and identifier, so a lookup by identifier treats it as
    // the same menu. This menu keeps its own children.
    auto menu = std::make_shared<Menu>(*this);
    menu->m_children = std::move(children);
    return menu;
}

std::shared_ptr<MenuElement> Menu::elementAtTitlePath(std::span<const std::string_view> titles) const
{
    if (titles.empty())
        return nullptr;
    for (auto& child : m_children) {
        if (child->title() != titles.front())
            continue;
        // The first child with the right title decides. For {"Sort", "By Name"}, a "Sort" submenu
        // is searched for {"By Name"}; if "Sort" is a plain action, the result is null and later
        // siblings are not tried.
        if (titles.size() == 1)
            return child;
        if (auto* submenu = dynamic_cast<Menu*>(child.get()))
            return submenu->elementAtTitlePath(titles.subspan(1));
        return nullptr;
    }
    // Inline submenus show their children in place, so their titles are not part of the path.
    for (auto& child : m_children) {
        auto* submenu = dynamic_cast<Menu*>(child.get());
        if (submenu && (submenu->options() & kMenuDisplayInline)) {
            // The whole path is passed on, since the inline menu used up no title. This pass runs
            // second, so a direct child wins over an inline one with the same title.
            if (auto found = submenu->elementAtTitlePath(titles))
                return found;
        }
    }
    return nullptr;
}

Menu* Menu::menuWithIdentifier(std::string_view identifier)
{
    if (m_identifier == identifier)
        return this;
    for (auto& child : m_children) {
        if (auto* submenu = dynamic_cast<Menu*>(child.get())) {
            if (auto* found = submenu->menuWithIdentifier(identifier))
                return found;
        }
    }
    return nullptr;
}

void MenuBuilder::replaceChildren(
    std::string_view identifier, const std::function<Menu::Children(const Menu::Children&)>& replace)
{
    // The callback reads the current list by reference; its result is complete before setChildren
    // replaces that list.
    if (auto* target = menu(identifier))
        target->setChildren(replace(target->children()));
}

namespace {

bool replaceMenuIn(Menu& parent, std::string_view identifier, const std::shared_ptr<Menu>& replacement)
{
    // Works on a copy of the list, which is written back only when a direct child matches. A match
    // further down has already changed its own parent, so this level needs no update.
    auto children = parent.children();
    for (auto& child : children) {
        auto* submenu = dynamic_cast<Menu*>(child.get());
        if (!submenu)
            continue;
        if (submenu->identifier() == identifier) {
            child = replacement;
            parent.setChildren(std::move(children));
            return true;
        }
        if (replaceMenuIn(*submenu, identifier, replacement))
            return true;
    }
    return false;
}

} // namespace

void MenuBuilder::replaceMenu(std::string_view identifier, std::shared_ptr<Menu> replacement)
{
    // The root has no parent whose list could be changed, so it is swapped in the builder itself.
    if (m_root->identifier() == identifier) {
        m_root = std::move(replacement);
        return;
    }
    replaceMenuIn(*m_root, identifier, replacement);
}

void MenuBuilder::insertChildAtStart(std::shared_ptr<MenuElement> element, std::string_view identifier)
{
    if (auto* target = menu(identifier)) {
        auto children = target->children();
        children.insert(children.begin(), std::move(element));
        target->setChildren(std::move(children));
    }
}

void MenuBuilder::insertChildAtEnd(std::shared_ptr<MenuElement> element, std::string_view identifier)
{
    if (auto* target = menu(identifier)) {
        auto children = target->children();
        children.push_back(std::move(element));
        target->setChildren(std::move(children));
    }
}

namespace {

bool removeMenuFrom(Menu& parent, std::string_view identifier)
{
    auto children = parent.children();
    // All direct children are checked before any submenu is entered. With a duplicate identifier
    // this can pick another menu than menuWithIdentifier: for children A (holding X) and X, the
    // lookup finds the X in A, while this removes the direct one.
    auto found = std::ranges::find_if(children, [&](auto& child) {
        auto* submenu = dynamic_cast<Menu*>(child.get());
        return submenu && submenu->identifier() == identifier;
    });
    if (found != children.end()) {
        children.erase(found);
        parent.setChildren(std::move(children));
        return true;
    }
    for (auto& child : children) {
        if (auto* submenu = dynamic_cast<Menu*>(child.get()); submenu && removeMenuFrom(*submenu, identifier))
            return true;
    }
    return false;
}

} // namespace

void MenuBuilder::removeMenu(std::string_view identifier)
{
    // The search starts at the root's children, so the root itself is never removed.
    removeMenuFrom(*m_root, identifier);
}

} // namespace platform
