#pragma once

#include "commands/ToolbarItemType.h"
#include "users/commandlists/ItemFilter.h"

#include <optional>
#include <string_view>
#include <utility>

namespace platform {
class ViewController;
}

namespace vu {

class CommandAvailability;
class Settings;

// The user's toolbars and menus, kept in the settings as arrays of command raw values under a
// storage key. A list that was never written follows its factory default; once written, the
// stored list wins, even when empty. Every list read passes the user's command filter. Holds no
// state of its own: make one over a settings store whenever a list is needed.
class CommandLists {
public:
    explicit CommandLists(Settings&);

    // The list through the filter of the settings' user (its excluded commands).
    std::optional<CommandList> filterItems(std::optional<CommandList>, ItemFilterContext) const;

    // A list by list key and suffix, as the list editor names it: "textSelectionMenu",
    // "quickActionMenu", "actionMenu", "faviconMenu" and "contextualMenu" (suffix: the group
    // name), "topFullscreenToolbarItems", "bottomFullscreenToolbarItems", "topToolbarItems" and
    // "bottomToolbarItems" (suffix: "Large" or "Small"). Other keys have the empty list and
    // ignore writes.
    CommandList items(std::string_view key, std::string_view suffix) const;
    void setItems(const CommandList&, std::string_view key, std::string_view suffix);
    // Stores the factory list unfiltered; the filter applies when it is read.
    void resetItemsToDefault(std::string_view key, std::string_view suffix);
    // The palette of the editor for a list, filtered for the user.
    CommandList availableItems(std::string_view paletteKey) const;

    // The list stored under key + suffix, decoded and filtered; nothing when no usable list is
    // stored. Numbers that no longer name a command read as `settings`.
    std::optional<CommandList> itemsForKeySuffix(std::string_view key, std::string_view suffix) const;
    void storeItems(const CommandList&, std::string_view key, std::string_view suffix);

    // One group of a menu, given as its submenu command; the empty list for other commands.
    CommandList actionMenuItems(ToolbarItemType menu) const;
    CommandList faviconMenuItems(ToolbarItemType menu) const;
    CommandList contextualMenuItems(ToolbarItemType menu) const;
    // Stores one group under prefix + group name; other commands store nothing.
    void storeMenuItems(const CommandList&, ToolbarItemType menu, std::string_view prefix);

    // The action or favicon menu as shown now: commands that cannot be used dropped, and in the
    // root group each submenu with one entry replaced by it and each empty one removed.
    CommandList displayedActionMenuItems(ToolbarItemType menu, const CommandAvailability&) const;
    CommandList displayedFaviconMenuItems(ToolbarItemType menu, const CommandAvailability&) const;

    // The window toolbars of the large or the small layout.
    std::optional<CommandList> toolbarItemsForLayout(std::string_view key, bool isLarge) const;
    void storeToolbarItemsForLayout(const CommandList&, std::string_view key, bool isLarge);
    void storeBottomToolbarItems(const CommandList&, bool isLarge);
    void setHasTabsToolbar(bool, bool isLarge);
    void setBottomFullscreenToolbarItems(const CommandList&);

    // Drops the commands that cannot be used now, then the separators this leaves repeated or
    // at either end, then the commands the user may not use.
    CommandList removeUnavailableItems(const CommandList&, const CommandAvailability&) const;

    // For the administrator and custom users: puts `settings` back into a toolbar of each window
    // layout and `fullscreen` into a fullscreen toolbar when the user removed it from both.
    void ensureRequiredToolbarItems();
    // Where `command` has to go when neither list holds it: the top list with it appended when
    // the bottom list is empty, else the bottom list with it appended. Both absent when one of
    // the lists already holds it.
    static std::pair<std::optional<CommandList>, std::optional<CommandList>> appendMissingItem(
        ToolbarItemType command, const CommandList& top, const CommandList& bottom);

    // Adds `hidePageElements`, which an update introduced, to the text-selection menu and to the
    // root group of the contextual menu when the user's stored menus predate it. Running it again
    // changes nothing.
    void insertNewMenuItems();

private:
    using MenuReader = CommandList (CommandLists::*)(ToolbarItemType) const;
    CommandList displayedMenuItems(ToolbarItemType menu, const CommandAvailability&, MenuReader, bool resolvesSubmenus) const;
    CommandList menuItems(std::string_view prefix, std::string_view menuKey, ToolbarItemType menu) const;
    CommandList filtered(CommandList, ItemFilterContext) const;
    CommandList storedOrDefault(std::string_view key, std::string_view suffix, std::string_view defaultSuffix) const;
    void ensureRequiredItem(ToolbarItemType command, std::string_view topKey, std::string_view bottomKey,
        std::string_view suffix, std::string_view defaultSuffix);
    void storeRawValues(const CommandList&, std::string_view storageKey);
    void appendToStoredList(ToolbarItemType, std::string_view storageKey, const CommandList& factoryList);

    Settings& m_settings;
};

// The list without repeated commands; the first occurrence of each stays where it is.
CommandList removingDuplicates(const CommandList&);

// Whether a window shows the large layout: never on a phone, else when its width is regular.
bool isRegularWidthDevice(const platform::ViewController&);

} // namespace vu
