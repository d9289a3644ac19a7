/*
 * Maps a list key and suffix to one settings entry and reads or rewrites the commands held there
 * as raw numbers. A read goes through storedRawValues, decoded and filtered in that order, and
 * falls back to a factory list when no usable array is stored; a write encodes the list without
 * applying the user's filter. The menus shown on screen take a further pass that asks which
 * commands can run now. The repairs at the end decide on filtered lists but append to the raw
 * numbers, so commands hidden from the user survive the write. The settings object is held by
 * reference and must outlive the lists made over it.
 */
#include "users/commandlists/CommandLists.h"

#include "platform/ui/ViewController.h"
#include "users/Settings.h"
#include "users/User.h"
#include "users/commandlists/CommandAvailability.h"
#include "users/commandlists/CommandListDefaults.h"

#include <algorithm>
#include <string>

namespace vu {

namespace {

// These words are part of the storage keys, as in "topToolbarItemsLarge". Changing either one
// would leave the lists users have already stored unread.
constexpr std::string_view kLarge = "Large";
constexpr std::string_view kSmall = "Small";

std::string_view layoutSuffix(bool isLarge)
{
    return isLarge ? kLarge : kSmall;
}

bool isSeparator(ToolbarItemType type)
{
    return type == ToolbarItemType::separator || type == ToolbarItemType::separatorLine;
}

bool isMenuKey(std::string_view key)
{
    return key == "actionMenu" || key == "faviconMenu" || key == "contextualMenu";
}

bool isFullscreenToolbarKey(std::string_view key)
{
    return key == "topFullscreenToolbarItems" || key == "bottomFullscreenToolbarItems";
}

bool isWindowToolbarKey(std::string_view key)
{
    return key == "topToolbarItems" || key == "bottomToolbarItems";
}

// The storage key prefix of a menu's groups.
std::string menuPrefix(std::string_view menuKey)
{
    return std::string(menuKey) + "Items";
}

std::string joined(std::string_view key, std::string_view suffix)
{
    return std::string(key) + std::string(suffix);
}

// A stored list is usable only as an array of integers; anything else is ignored (and kept).
std::optional<platform::Array> storedRawValues(const Settings& settings, std::string_view storageKey)
{
    auto value = settings.valueForKey(storageKey);
    // The pointer comes from the local value, so that value has to stay alive until the array is
    // copied into the result.
    auto* array = value.array();
    // One entry that is not an integer rejects the entire array. An empty array passes, because
    // all_of holds for no elements, and so counts as a stored list rather than a missing one.
    if (!array || !std::ranges::all_of(*array, &platform::Value::isInteger))
        return std::nullopt;
    return *array;
}

// Keeps one item per number, so positions match the stored array even where a number is unknown.
// Encoding the result would write such a number back as `settings`, which is why
// appendToStoredList does not start from a decoded list.
CommandList decoded(const platform::Array& rawValues)
{
    CommandList items;
    items.reserve(rawValues.size());
    for (auto& rawValue : rawValues)
        items.push_back(ToolbarItemType::fromRawValue(rawValue.integerValue()).value_or(ToolbarItemType::settings));
    return items;
}

platform::Array encoded(const CommandList& items)
{
    platform::Array rawValues;
    rawValues.reserve(items.size());
    for (auto item : items)
        rawValues.emplace_back(item.rawValue());
    return rawValues;
}

bool contains(const CommandList& items, ToolbarItemType command)
{
    return std::ranges::find(items, command) != items.end();
}

} // namespace

CommandLists::CommandLists(Settings& settings)
    : m_settings(settings)
{
}

std::optional<CommandList> CommandLists::filterItems(std::optional<CommandList> items, ItemFilterContext context) const
{
    auto* user = m_settings.user();
    // With no user there is no exclusion list to apply, so the list passes through untouched.
    if (!user)
        return items;
    return vu::filterItems(std::move(items), context, user->excludedToolbarItems());
}

CommandList CommandLists::filtered(CommandList items, ItemFilterContext context) const
{
    // The dereference relies on filterItems giving back nothing only when it was given nothing;
    // here it always receives a list.
    return *filterItems(std::move(items), context);
}

std::optional<CommandList> CommandLists::itemsForKeySuffix(std::string_view key, std::string_view suffix) const
{
    auto rawValues = storedRawValues(m_settings, joined(key, suffix));
    if (!rawValues)
        return std::nullopt;
    return filtered(decoded(*rawValues), ItemFilterContext::stored);
}

// A stored list wins even when empty, since only an absent optional reaches the default. The
// default is filtered under its own context, which also tidies its separators; a stored list keeps
// the separators the user placed.
CommandList CommandLists::storedOrDefault(
    std::string_view key, std::string_view suffix, std::string_view defaultSuffix) const
{
    if (auto stored = itemsForKeySuffix(key, suffix))
        return *stored;
    return filtered(defaultItems(key, defaultSuffix), ItemFilterContext::defaults);
}

CommandList CommandLists::items(std::string_view key, std::string_view suffix) const
{
    // These lists have one entry for both layouts, so the suffix passed in is ignored.
    if (key == "textSelectionMenu" || isFullscreenToolbarKey(key))
        return storedOrDefault(key, "", "");
    if (isWindowToolbarKey(key))
        return storedOrDefault(key, suffix, suffix);
    if (key == "quickActionMenu") {
        // The quick actions live with the app, not in the settings; their default is not filtered.
        auto current = Settings::currentShortcutItems();
        // Absent means never set and gives the default; a present but empty list stays empty.
        if (!current)
            return defaultItems(key, "");
        CommandList items;
        // Unknown numbers are skipped here, where decoded would turn them into `settings`, so the
        // result can be shorter than the stored list.
        for (int rawValue : *current) {
            if (auto item = ToolbarItemType::fromRawValue(rawValue))
                items.push_back(*item);
        }
        return items;
    }
    // The suffix is a group name only for the three menu keys tested below. With any other key the
    // result goes unused and the list is empty.
    auto menu = ToolbarItemType::fromMenuName(suffix);
    if (key == "actionMenu")
        return actionMenuItems(menu);
    if (key == "faviconMenu")
        return faviconMenuItems(menu);
    if (key == "contextualMenu")
        return contextualMenuItems(menu);
    return {};
}

void CommandLists::setItems(const CommandList& items, std::string_view key, std::string_view suffix)
{
    // Only this list and the quick actions lose repeats on writing. The other lists are stored as
    // given, because removingDuplicates would also drop every separator after the first.
    if (key == "textSelectionMenu")
        return storeItems(removingDuplicates(items), key, "");
    if (key == "quickActionMenu") {
        std::vector<int> rawValues;
        for (auto item : removingDuplicates(items))
            rawValues.push_back(item.rawValue());
        return Settings::setShortcutItems(std::move(rawValues));
    }
    // The prefix must match the one the readers use: "actionMenu" becomes "actionMenuItems", to
    // which the group name is then added.
    if (isMenuKey(key))
        return storeMenuItems(items, ToolbarItemType::fromMenuName(suffix), menuPrefix(key));
    if (isFullscreenToolbarKey(key))
        return storeItems(items, key, "");
    if (isWindowToolbarKey(key))
        return storeItems(items, key, suffix);
}

// Writes the factory list instead of erasing the entry, so from then on the list counts as stored
// and no longer follows the default. A missing user is treated as not being a kiosk.
void CommandLists::resetItemsToDefault(std::string_view key, std::string_view suffix)
{
    auto* user = m_settings.user();
    bool isKiosk = user && user->type() == UserType::kiosk;
    setItems(defaultItems(key, suffix, isKiosk), key, suffix);
}

CommandList CommandLists::availableItems(std::string_view paletteKey) const
{
    return filtered(paletteItems(paletteKey), ItemFilterContext::available);
}

void CommandLists::storeItems(const CommandList& items, std::string_view key, std::string_view suffix)
{
    storeRawValues(items, joined(key, suffix));
}

void CommandLists::storeRawValues(const CommandList& items, std::string_view storageKey)
{
    m_settings.setValue(encoded(items), storageKey);
}

// Takes two names for one menu because stored groups are found by the prefix, such as
// "actionMenuItems", and defaults by the menu key, such as "actionMenu". A command without a group
// name gives an empty list before either is consulted.
CommandList CommandLists::menuItems(std::string_view prefix, std::string_view menuKey, ToolbarItemType menu) const
{
    auto groupName = menuGroupName(menu);
    if (!groupName)
        return {};
    if (auto stored = itemsForKeySuffix(prefix, *groupName))
        return *stored;
    return filtered(defaultMenuItems(menuKey, menu), ItemFilterContext::defaults);
}

CommandList CommandLists::actionMenuItems(ToolbarItemType menu) const
{
    return menuItems("actionMenuItems", "actionMenu", menu);
}

CommandList CommandLists::faviconMenuItems(ToolbarItemType menu) const
{
    return menuItems("faviconMenuItems", "faviconMenu", menu);
}

CommandList CommandLists::contextualMenuItems(ToolbarItemType menu) const
{
    return menuItems("contextualMenuItems", "contextualMenu", menu);
}

void CommandLists::storeMenuItems(const CommandList& items, ToolbarItemType menu, std::string_view prefix)
{
    if (auto groupName = menuGroupName(menu))
        storeItems(items, prefix, *groupName);
}

CommandList CommandLists::displayedActionMenuItems(ToolbarItemType menu, const CommandAvailability& availability) const
{
    return displayedMenuItems(menu, availability, &CommandLists::actionMenuItems, true);
}

CommandList CommandLists::displayedFaviconMenuItems(ToolbarItemType menu, const CommandAvailability& availability) const
{
    return displayedMenuItems(menu, availability, &CommandLists::faviconMenuItems, true);
}

// The reader selects which menu's groups are fetched, so a submenu is resolved from the same menu
// as the root that names it.
CommandList CommandLists::displayedMenuItems(
    ToolbarItemType menu, const CommandAvailability& availability, MenuReader reader, bool resolvesSubmenus) const
{
    auto items = removeUnavailableItems((this->*reader)(menu), availability);
    // Only the root level resolves its submenus, and only one level deep: a root list that
    // names the root menu again must not send this into an endless descent.
    if (menu == ToolbarItemType::rootMenu && resolvesSubmenus) {
        // Runs backwards so that an erase shifts only entries already handled. With a submenu of
        // no entries at position 1 of three, position 2 is done and position 0 does not move. The
        // signed index lets the loop end at -1, and skip an empty list.
        for (auto position = static_cast<std::ptrdiff_t>(items.size()) - 1; position >= 0; --position) {
            auto entry = items[position];
            if (!entry.isSubmenu())
                continue;
            // Passing false stops the recursion here. Two or more entries leave the submenu
            // command in place, to be opened as a submenu.
            auto submenu = displayedMenuItems(entry, availability, reader, false);
            if (submenu.size() == 1)
                items[position] = submenu.front();
            else if (submenu.empty())
                items.erase(items.begin() + position);
        }
    }
    return filtered(std::move(items), ItemFilterContext::stored);
}

std::optional<CommandList> CommandLists::toolbarItemsForLayout(std::string_view key, bool isLarge) const
{
    return itemsForKeySuffix(key, layoutSuffix(isLarge));
}

void CommandLists::storeToolbarItemsForLayout(const CommandList& items, std::string_view key, bool isLarge)
{
    storeItems(items, key, layoutSuffix(isLarge));
}

void CommandLists::storeBottomToolbarItems(const CommandList& items, bool isLarge)
{
    storeToolbarItemsForLayout(items, "bottomToolbarItems", isLarge);
}

void CommandLists::setHasTabsToolbar(bool hasTabsToolbar, bool isLarge)
{
    m_settings.setValue(hasTabsToolbar, joined("hasTabsToolbar", layoutSuffix(isLarge)));
}

void CommandLists::setBottomFullscreenToolbarItems(const CommandList& items)
{
    storeRawValues(items, "bottomFullscreenToolbarItems");
}

CommandList CommandLists::removeUnavailableItems(const CommandList& items, const CommandAvailability& availability) const
{
    auto* user = m_settings.user();
    CommandList result = items;
    // Availability is asked for a particular user, so without one no command is dropped; the
    // separators below are cleaned up all the same.
    if (user)
        std::erase_if(result, [&](ToolbarItemType item) { return !availability.isAvailable(*user, item); });

    // A gap next to a line is kept: only separators of the same kind merge.
    for (auto position = static_cast<std::ptrdiff_t>(result.size()) - 2; position >= 0; --position) {
        // Starting at the second to last entry guarantees a right-hand neighbour. Erasing that
        // neighbour folds a run into its first entry: three lines lose index 2 at position 1, then
        // index 1 at position 0. Equal commands that are not separators stay.
        if (isSeparator(result[position]) && result[position + 1] == result[position])
            result.erase(result.begin() + position + 1);
    }
    // In a list of separators alone the search reaches the end, so the erase empties it and the
    // loop below has nothing to remove.
    auto firstKept = std::ranges::find_if_not(result, isSeparator);
    result.erase(result.begin(), firstKept);
    while (!result.empty() && isSeparator(result.back()))
        result.pop_back();

    return filtered(std::move(result), ItemFilterContext::stored);
}

void CommandLists::ensureRequiredToolbarItems()
{
    auto* user = m_settings.user();
    if (!user || (user->type() != UserType::admin && user->type() != UserType::custom))
        return;
    // Each layout is checked by itself: `settings` in a large toolbar does not count for the small
    // one.
    for (auto suffix : { kSmall, kLarge })
        ensureRequiredItem(ToolbarItemType::settings, "topToolbarItems", "bottomToolbarItems", suffix, suffix);
    ensureRequiredItem(ToolbarItemType::fullscreen, "topFullscreenToolbarItems", "bottomFullscreenToolbarItems", "", "");
}

void CommandLists::ensureRequiredItem(ToolbarItemType command, std::string_view topKey, std::string_view bottomKey,
    std::string_view suffix, std::string_view defaultSuffix)
{
    // Read with defaults, so a command present in a factory list counts as present even if nothing
    // was ever stored.
    auto top = storedOrDefault(topKey, suffix, defaultSuffix);
    auto bottom = storedOrDefault(bottomKey, suffix, defaultSuffix);
    // At most one of the two comes back set, and it only tells which toolbar to extend; its
    // contents are not written.
    auto [newTop, newBottom] = appendMissingItem(command, top, bottom);
    if (!newTop && !newBottom)
        return;

    // The place is chosen on the lists as the user sees them, but the command is appended to
    // the list as stored.
    auto key = newTop ? topKey : bottomKey;
    appendToStoredList(command, joined(key, suffix), defaultItems(key, defaultSuffix));
}

// Does not look for the command first, so callers must have found it missing, or it would be
// stored twice. When no usable array exists, this writes the entire factory list plus the command,
// and the list stops following its default.
void CommandLists::appendToStoredList(ToolbarItemType command, std::string_view storageKey, const CommandList& factoryList)
{
    // Writing back the filtered list instead would lose for good the commands that a right
    // hides today; the stored list (or the factory list, unfiltered) keeps them.
    auto rawValues = storedRawValues(m_settings, storageKey).value_or(encoded(factoryList));
    rawValues.emplace_back(command.rawValue());
    m_settings.setValue(std::move(rawValues), storageKey);
}

void CommandLists::insertNewMenuItems()
{
    constexpr auto added = ToolbarItemType::hidePageElements;
    auto contains = [](const CommandList& list, ToolbarItemType command) {
        return std::ranges::find(list, command) != list.end();
    };

    // Checks the list as read, default included: a user without a stored list gets no write if the
    // default already shows the command.
    if (!contains(items("textSelectionMenu", ""), added))
        appendToStoredList(added, "textSelectionMenu", defaultItems("textSelectionMenu", ""));

    // Searches the submenus too, so a user who moved the command out of the root group does not
    // get a second one there. Finding it leaves the method, so the text-selection menu has to be
    // handled before this loop.
    for (auto group : { ToolbarItemType::rootMenu, ToolbarItemType::photoMenu, ToolbarItemType::sharingMenu,
             ToolbarItemType::addToMenu, ToolbarItemType::otherMenu }) {
        if (contains(contextualMenuItems(group), added))
            return;
    }
    auto rootGroup = menuGroupName(ToolbarItemType::rootMenu);
    appendToStoredList(added, joined("contextualMenuItems", rootGroup.value_or("Root")),
        defaultMenuItems("contextualMenu", ToolbarItemType::rootMenu));
}

std::pair<std::optional<CommandList>, std::optional<CommandList>> CommandLists::appendMissingItem(
    ToolbarItemType command, const CommandList& top, const CommandList& bottom)
{
    if (contains(top, command) || contains(bottom, command))
        return {};
    // Top [A] with an empty bottom gives top [A, command]; with bottom [B] it gives bottom [B,
    // command]. If both are empty, the top list receives it.
    if (bottom.empty()) {
        auto newTop = top;
        newTop.push_back(command);
        return { std::move(newTop), std::nullopt };
    }
    auto newBottom = bottom;
    newBottom.push_back(command);
    return { std::nullopt, std::move(newBottom) };
}

// Separators count as commands here: A, separator, B, separator becomes A, separator, B. The
// search restarts for each item, which suits lists of toolbar length.
CommandList removingDuplicates(const CommandList& items)
{
    CommandList result;
    for (auto item : items) {
        if (!contains(result, item))
            result.push_back(item);
    }
    return result;
}

bool isRegularWidthDevice(const platform::ViewController& viewController)
{
    // The idiom is tested before the width because some phones report a regular width in
    // landscape.
    auto traits = viewController.traitCollection();
    if (traits.userInterfaceIdiom == platform::UserInterfaceIdiom::Phone)
        return false;
    return traits.horizontalSizeClass == platform::UserInterfaceSizeClass::Regular;
}

} // namespace vu
