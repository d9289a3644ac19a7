// What the pane's bars and tab strip call back when a person uses them. Each handler holds the
// pane weakly and does nothing once the pane is gone.
#include "browser/window/BrowserViewController.h"

#include "browser/tab/BrowserTabView.h"
#include "screens/tabs/TabButton.h"
#include "ui/controls/ToolbarElement.h"
#include "users/Settings.h"
#include "users/User.h"

namespace vu {

// The returned function owns neither the pane nor the user. Both are locked again on each call, so
// a bar may keep the function after either is gone.
std::function<void(ToolbarElement&, platform::View&, bool, const std::optional<platform::Dictionary>&,
    std::optional<platform::Point>, bool)>
BrowserViewController::toolbarSelectHandler()
{
    auto weak = weakPane();
    // With no user this is an empty weak pointer; its lock gives null, and the bookmark setting
    // below then counts as off.
    std::weak_ptr<User*> weakUser = m_user ? m_user->weakUser() : std::weak_ptr<User*> {};
    return [weak, weakUser](ToolbarElement& button, platform::View& source, bool isLongPress,
               const std::optional<platform::Dictionary>& item, std::optional<platform::Point> point, bool last) {
        auto pane = weak.lock();
        if (!pane)
            return;
        // Stays unset unless last is true and the user has the setting on, so otherwise
        // performAction has only the button to choose the command by.
        std::optional<ToolbarItemType> command;
        auto user = weakUser.lock();
        if (last && user && *user && (*user)->settings().boolForKey("openBookmarksInNewTabs"))
            command = ToolbarItemType::openInTab;
        TabActionArguments arguments;
        arguments.sender = &source;
        arguments.longPress = isLongPress;
        arguments.item = item;
        arguments.touchPoint = point;
        pane->performAction(&button, command, std::move(arguments));
    };
}

// A long press opens the context menu for that index without activating the tab; a plain tap only
// activates it.
std::function<void(TabButton&, int, bool)> BrowserViewController::tabSelectHandler()
{
    auto weak = weakPane();
    return [weak](TabButton& button, int index, bool isLongPress) {
        auto pane = weak.lock();
        if (!pane)
            return;
        if (isLongPress)
            pane->openTabContextMenu(index, &button);
        else
            pane->activateTab(index);
    };
}

std::function<void(bool)> BrowserViewController::tabAddHandler()
{
    auto weak = weakPane();
    return [weak](bool isPrivate) {
        // Only the private flag comes from the strip; background is fixed to false for both kinds
        // of tab.
        if (auto pane = weak.lock())
            pane->newTab(std::nullopt, { .background = false, .isPrivate = isPrivate });
    };
}

std::function<void(int, int)> BrowserViewController::tabMoveHandler()
{
    auto weak = weakPane();
    return [weak](int from, int to) {
        // The strip shows the group the pane shows; its own tabs are the empty group id.
        if (auto pane = weak.lock())
            pane->moveTabInGroup(from, to, pane->currentGroup());
    };
}

std::function<void(int)> BrowserViewController::tabCloseHandler()
{
    auto weak = weakPane();
    return [weak](int index) {
        if (auto pane = weak.lock())
            pane->closeTab(index, true, true, false);
    };
}

std::function<void(platform::View&, bool)> BrowserViewController::tabGroupHandler()
{
    auto weak = weakPane();
    return [weak](platform::View& source, bool isLongPress) {
        auto pane = weak.lock();
        if (!pane)
            return;
        TabActionArguments arguments;
        arguments.sender = &source;
        // No toolbar button stands behind this press, so the button is null and the command is
        // named outright: tabs for a long press, tabGroups for a tap. The kind of press is used up
        // in that choice and is not copied into the arguments, as the toolbar's handler does.
        pane->performAction(nullptr, isLongPress ? ToolbarItemType::tabs : ToolbarItemType::tabGroups,
            std::move(arguments));
    };
}

} // namespace vu
