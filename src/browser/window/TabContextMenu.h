#pragma once

#include "platform/foundation/Value.h"

#include <optional>
#include <vector>

namespace vu {

// The entries of the tab menu (a tab strip long press, or the tab-menu command for the active
// tab). The numbers are the "id" of each menu row.
enum class TabMenuEntry : int {
    closeTab = 0,
    closeOtherTabs = 1,
    closeAllTabs = 2,
    activateTab = 3,
    duplicateTab = 4,
    reopenLastClosedTab = 5,
    pinTab = 6,
    pauseMediaPlaybackTab = 7,
    pauseMediaPlaybackOtherTabs = 8,
    pauseMediaPlaybackAllTabs = 9,
    shareTab = 10,
    shareAllTabs = 11,
    copyAddress = 12,
    addTabToGroup = 13,
    newGroupFromTab = 14,
};

// What the menu depends on, taken when it opens.
struct TabMenuFacts {
    bool isPinned { false };
    int pinnedCount { 0 };
    int tabCount { 0 };
    // The tab is not in view (it has no superview or is hidden).
    bool isOutOfView { false };
    bool thisTabPlaysMedia { false };
    bool otherTabsPlayMedia { false };
    // The user's rights and stores; all false without a user.
    bool supportsPinnedTabs { false };
    bool hasClosedTabs { false };
    bool hasShareOption { false };
    bool supportsTabGroups { false };
    bool hasTabGroups { false };
};

// The menu rows: {"title", "id", "icon"} each, an empty record for a separator line.
std::vector<platform::Dictionary> tabContextMenuItems(const TabMenuFacts&);

// The entry a chosen row names; nothing for a separator or a row without an integer id.
std::optional<TabMenuEntry> tabMenuEntryOfRow(const platform::Dictionary&);

} // namespace vu
