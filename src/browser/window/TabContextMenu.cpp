/*
 * Builds the rows of the tab menu from a snapshot of facts and maps a chosen row back to its
 * entry. Each row carries the entry's number as its id, and that number is all tabMenuEntryOfRow
 * reads, so titles and icons can change freely. Sections appear in a fixed order, and each
 * optional one adds its own separator first, so a section that is left out leaves no stray line.
 */
#include "browser/window/TabContextMenu.h"

#include "foundation/locale/LocalizedString.h"

#include <string_view>

namespace vu {

namespace {

    platform::Dictionary row(TabMenuEntry entry, std::string_view textKey, std::string_view icon)
    {
        return { { "title", localizedString(textKey) }, { "id", static_cast<int>(entry) }, { "icon", icon } };
    }

} // namespace

std::vector<platform::Dictionary> tabContextMenuItems(const TabMenuFacts& facts)
{
    std::vector<platform::Dictionary> items;
    // A default-constructed dictionary is the separator; having no id, it maps back to no entry.
    auto separator = [&] { items.emplace_back(); };
    constexpr std::string_view closeIcon = "xmark.square";
    constexpr std::string_view pauseIcon = "stop.circle";
    constexpr std::string_view shareIcon = "square.and.arrow.up";

    if (facts.isPinned) {
        // This tab is among the pinned ones, so the row needs at least one unpinned tab: 1 pinned
        // of 3 shows it, 3 of 3 does not.
        if (facts.pinnedCount < facts.tabCount)
            items.push_back(row(TabMenuEntry::closeOtherTabs, "CloseOtherTabs", closeIcon));
    } else {
        items.push_back(row(TabMenuEntry::closeTab, "CloseTab", closeIcon));
        // This unpinned tab is itself subtracted, so another unpinned one must exist: with 3 tabs,
        // 1 pinned gives 1 < 2 and the row, 2 pinned gives 2 < 2 and none.
        if (facts.pinnedCount < facts.tabCount - 1)
            items.push_back(row(TabMenuEntry::closeOtherTabs, "CloseOtherTabs", closeIcon));
        if (facts.pinnedCount == 0)
            items.push_back(row(TabMenuEntry::closeAllTabs, "CloseAllTabs", closeIcon));
    }
    if (facts.isOutOfView) {
        separator();
        items.push_back(row(TabMenuEntry::activateTab, "ActivateTab", "square.on.square.dashed"));
    }
    if (facts.supportsPinnedTabs) {
        separator();
        // Both wordings carry the same id, so whoever handles the choice has to look at the tab's
        // pinned state to know which way to switch.
        items.push_back(facts.isPinned ? row(TabMenuEntry::pinTab, "UnpinTab", "pin.slash")
                                       : row(TabMenuEntry::pinTab, "PinTab", "pin"));
    }
    if (facts.thisTabPlaysMedia || facts.otherTabsPlayMedia) {
        separator();
        if (facts.thisTabPlaysMedia)
            items.push_back(row(TabMenuEntry::pauseMediaPlaybackTab, "PauseMediaPlaybackTab", pauseIcon));
        // The row for all tabs depends on other tabs playing; when only this tab plays, its own
        // row is enough.
        if (facts.otherTabsPlayMedia) {
            items.push_back(row(TabMenuEntry::pauseMediaPlaybackOtherTabs, "PauseMediaPlaybackOtherTabs", pauseIcon));
            items.push_back(row(TabMenuEntry::pauseMediaPlaybackAllTabs, "PauseMediaPlaybackAllTabs", pauseIcon));
        }
    }
    separator();
    items.push_back(row(TabMenuEntry::duplicateTab, "DuplicateTab", "square.on.square"));
    items.push_back(row(TabMenuEntry::copyAddress, "CopyAddress", "doc.on.clipboard"));
    if (facts.hasClosedTabs)
        items.push_back(row(TabMenuEntry::reopenLastClosedTab, "ReopenLastClosedTab", "arrow.uturn.left.square"));
    if (facts.hasShareOption) {
        separator();
        items.push_back(row(TabMenuEntry::shareTab, "ShareTab", shareIcon));
        items.push_back(row(TabMenuEntry::shareAllTabs, "ShareAllTabs", shareIcon));
    }
    if (facts.supportsTabGroups) {
        separator();
        if (facts.hasTabGroups)
            items.push_back(row(TabMenuEntry::addTabToGroup, "AddTabToGroup", "square.and.arrow.down"));
        items.push_back(row(TabMenuEntry::newGroupFromTab, "NewGroupFromTab", "square.stack"));
    }
    return items;
}

std::optional<TabMenuEntry> tabMenuEntryOfRow(const platform::Dictionary& row)
{
    auto* value = platform::find(row, "id");
    if (!value || !value->isInteger())
        return std::nullopt;
    auto id = value->integerValue();
    // The check relies on the enum running without gaps from closeTab to newGroupFromTab. An entry
    // added after the last one is refused here until this bound moves with it.
    if (id < static_cast<int>(TabMenuEntry::closeTab) || id > static_cast<int>(TabMenuEntry::newGroupFromTab))
        return std::nullopt;
    return static_cast<TabMenuEntry>(id);
}

} // namespace vu
