/*
 * Feeds sets of facts about a tab to the menu builder and checks the rows it returns. The first
 * test reduces the rows to numbers, which pins the entries shown, their order and where separators
 * fall. The second looks inside single rows, and at how tabMenuEntryOfRow turns a row back into an
 * entry or refuses it.
 */
#include "browser/window/TabContextMenu.h"

#include <gtest/gtest.h>

namespace vu::test {

namespace {

    // The rows as ids, -1 for a separator.
    std::vector<int> ids(const std::vector<platform::Dictionary>& rows)
    {
        std::vector<int> result;
        for (auto& row : rows) {
            // A row with an unrecognised id also becomes -1, so this can't tell a bad row from a
            // separator; the second test checks that a separator is really empty.
            auto entry = tabMenuEntryOfRow(row);
            result.push_back(entry ? static_cast<int>(*entry) : -1);
        }
        return result;
    }

    TEST(TabContextMenu, EntriesFollowTheTabsPinsMediaAndTheUsersRights)
    {
        TabMenuFacts administrator {
            .tabCount = 1, .supportsPinnedTabs = true, .hasShareOption = true, .supportsTabGroups = true
        };
        struct Case {
            const char* what;
            TabMenuFacts facts;
            std::vector<int> expected;
        };
        // Works on a fresh copy of administrator, so a case states only its differences and none
        // leaks into the next.
        auto with = [&](auto change) {
            auto facts = administrator;
            change(facts);
            return facts;
        };
        const Case cases[] = {
            { "one unpinned tab", with([](auto&) {}), { 0, 2, -1, 6, -1, 4, 12, -1, 10, 11, -1, 14 } },
            { "three tabs, another one pinned", with([](auto& f) {
                 f.tabCount = 3;
                 f.pinnedCount = 1;
             }),
                { 0, 1, -1, 6, -1, 4, 12, -1, 10, 11, -1, 14 } },
            { "a pinned tab among pinned tabs only", with([](auto& f) {
                 // 2 tabs less 2 pinned leaves no unpinned tab, so 1 is absent; 0 and 2 go too,
                 // and the list opens with a separator.
                 f.tabCount = 2;
                 f.pinnedCount = 2;
                 f.isPinned = true;
             }),
                { -1, 6, -1, 4, 12, -1, 10, 11, -1, 14 } },
            { "a pinned tab beside others, out of view", with([](auto& f) {
                 f.tabCount = 3;
                 f.pinnedCount = 1;
                 f.isPinned = true;
                 f.isOutOfView = true;
             }),
                { 1, -1, 3, -1, 6, -1, 4, 12, -1, 10, 11, -1, 14 } },
            { "media in this and other tabs, closed tabs and groups", with([](auto& f) {
                 f.thisTabPlaysMedia = true;
                 f.otherTabsPlayMedia = true;
                 f.hasClosedTabs = true;
                 f.hasTabGroups = true;
             }),
                { 0, 2, -1, 6, -1, 7, 8, 9, -1, 4, 12, 5, -1, 10, 11, -1, 13, 14 } },
            { "media in other tabs only", with([](auto& f) { f.otherTabsPlayMedia = true; }),
                { 0, 2, -1, 6, -1, 8, 9, -1, 4, 12, -1, 10, 11, -1, 14 } },
            { "a guest: no pins, no groups, sharing by right", TabMenuFacts { .tabCount = 1, .hasShareOption = false },
                { 0, 2, -1, 4, 12 } },
        };
        for (auto& testCase : cases)
            EXPECT_EQ(ids(tabContextMenuItems(testCase.facts)), testCase.expected) << testCase.what;
    }

    TEST(TabContextMenu, RowsCarryTitleIdAndIconAndSeparatorsAreEmpty)
    {
        // 2 tabs less 1 pinned leaves one unpinned, so the rows begin 1, separator, 6; the indexes
        // below depend on that.
        auto rows
            = tabContextMenuItems({ .isPinned = true, .pinnedCount = 1, .tabCount = 2, .supportsPinnedTabs = true });
        EXPECT_EQ(platform::find(rows[0], "icon")->stringValue(), "xmark.square");
        EXPECT_TRUE(rows[1].empty());
        EXPECT_EQ(platform::find(rows[2], "icon")->stringValue(), "pin.slash");
        EXPECT_FALSE(platform::find(rows[2], "title")->stringValue().empty());
        // The id must be a number: the string is refused although 6 is a valid entry.
        EXPECT_EQ(tabMenuEntryOfRow({ { "id", "6" } }), std::nullopt);
        // One past 14, the highest id expected in the first test.
        EXPECT_EQ(tabMenuEntryOfRow({ { "id", 15 } }), std::nullopt);
    }

} // namespace

} // namespace vu::test
