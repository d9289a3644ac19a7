/*
 * Drives a pane's tab group handlers and tab context menu, and compares the pane's live tabs with
 * the records stored in the user's tab session. The first fixture builds a pane of four tabs and
 * stores further groups straight in the session, so a test can tell whether a call touched the
 * shown group or another one. Passing no group or an empty id for an existing tab's close, move or
 * pin means the shown group. The second fixture adds helpers that open the menu, find an entry by
 * title and tap its row. Steps within a test build on the tabs the earlier steps left, so their
 * order matters.
 */
#include "browser/window/DispatchTestSupport.h"

#include "app/AppAddressEntryServices.h"
#include "browser/window/ItemDictionary.h"
#include "browser/window/TabContextMenu.h"
#include "ui/menus/PopupMenuController.h"
#include "foundation/locale/LocalizedString.h"
#include "platform/ui/AlertAction.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/TableView.h"
#include "users/DictionaryReaders.h"

#include <algorithm>

namespace vu::test {

class BrowserWindowTabGroupsTest : public BrowserWindowCommandsTest {
protected:
    // Cuts the test server's base address off each record, so that stored tabs compare directly
    // with paths(). An address from elsewhere stays whole, and a record that is no dictionary
    // becomes "?" and keeps its place, so a comparison fails on it instead of skipping it.
    std::vector<std::string> storedURLs(const BrowserViewController& pane, std::string_view group = "")
    {
        std::vector<std::string> all;
        auto prefix = url("");
        for (auto& value : storedTabs(pane, group)) {
            auto address = value.dictionary() ? urlStringOfItem(*value.dictionary()) : "?";
            if (address.starts_with(prefix))
                address.erase(0, prefix.size());
            all.push_back(address);
        }
        return all;
    }

    // A pane of /b, /c, /d, /e with the first active and the second pinned, all stored.
    std::shared_ptr<BrowserViewController> fourTabPane()
    {
        // The two-tab pane brings /b and /c. Opening the others in the background leaves /b
        // active, and index 1, pinned at the end, is /c.
        auto pane = twoTabPane();
        pane->newTab(webURL("/d"), { .background = true });
        pane->newTab(webURL("/e"), { .background = true });
        settle(*pane);
        pane->setTabPinned(*pane->tabs()[1], true);
        return pane;
    }

    // Writes the group through the session and not through the pane, so the live tabs stay as they
    // are. Each record gets its own new id even where paths repeat; an empty list gives a group
    // without tabs. Returns the group's id, which the handlers take as their target.
    std::string addGroup(std::vector<std::string> paths)
    {
        auto& session = user().tabSession();
        auto group = session.addGroup("Work");
        for (auto& path : paths)
            session.appendTab("session-1", "pane-x", group, true, record(User::makeIdentifier(), url(path)));
        return group;
    }
};

TEST_F(BrowserWindowTabGroupsTest, ClosingChangesTheStoredGroupAndTheLiveTabsOnlyOfTheShownGroup)
{
    auto pane = fourTabPane();
    auto work = addGroup({ "/a", "/b" });

    // Index 0 counts within the given group: it is /a there but /b among the live tabs. Mixing up
    // the two lists would therefore show in one of the next two checks.
    pane->closeTabInGroup(0, std::nullopt, work);
    EXPECT_EQ(storedURLs(*pane, work), std::vector<std::string> { "/b" });
    EXPECT_EQ(paths(*pane), (std::vector<std::string> { "/b", "/c", "/d", "/e" })) << "another group's tab";

    // Without a group the index refers to the shown one, where 2 is /d. Both the live tab and its
    // record must go.
    pane->closeTabInGroup(2, std::nullopt, std::nullopt);
    EXPECT_EQ(paths(*pane), (std::vector<std::string> { "/b", "/c", "/e" }));
    EXPECT_EQ(storedURLs(*pane), (std::vector<std::string> { "/b", "/c", "/e" }));

    // Closing the other tabs keeps the pinned one, live and stored.
    pane->activateTab(2);
    // The live tabs are now /b, /c, /e with /e active at index 2. Only /b is neither active nor
    // pinned, so only /b closes.
    pane->performAction(ToolbarItemType::closeOtherTabs);
    EXPECT_EQ(paths(*pane), (std::vector<std::string> { "/c", "/e" }));
    EXPECT_EQ(storedURLs(*pane), (std::vector<std::string> { "/c", "/e" }));
    // /e slid from index 2 to 1 when /b went; the active index has to follow the tab, not keep its
    // old number.
    EXPECT_EQ(pane->activeTabIndex(), 1);
}

TEST_F(BrowserWindowTabGroupsTest, MovingKeepsTheActiveTabAndNeverReordersTheTabsOfAnotherGroup)
{
    auto pane = fourTabPane();
    // The target is the index the tab has after the move: /b leaves 0 and ends at 3, behind /c, /d
    // and /e. It was active before, so the active index becomes 3 as well.
    pane->moveTabInGroup(0, 3, "");
    EXPECT_EQ(paths(*pane), (std::vector<std::string> { "/c", "/d", "/e", "/b" }));
    EXPECT_EQ(pane->activeTabIndex(), 3);
    EXPECT_EQ(storedURLs(*pane), paths(*pane));

    // Here /c goes from 0 to the end although the target 9 lies beyond the four tabs. Active /b is
    // not the moved tab, yet its index drops from 3 to 2.
    pane->moveTabInGroup(0, 9, "");
    EXPECT_EQ(paths(*pane), (std::vector<std::string> { "/d", "/e", "/b", "/c" })) << "past the end appends";
    EXPECT_EQ(pane->activeTabIndex(), 2);

    auto work = addGroup({ "/a", "/b", "/c" });
    pane->moveTabInGroup(0, 2, work);
    EXPECT_EQ(storedURLs(*pane, work), (std::vector<std::string> { "/b", "/c", "/a" }));
    EXPECT_EQ(paths(*pane), (std::vector<std::string> { "/d", "/e", "/b", "/c" }));
}

TEST_F(BrowserWindowTabGroupsTest, AddedTabsGetAnIdAndTheNewTabContent)
{
    // One row pairs the new-tab setting and a home page with the address the stored record must
    // carry.
    struct Case {
        int contentForTab;
        std::string homePage;
        std::string stored;
    };
    const Case cases[] = {
        { 1, "example.com", "https://example.com" },
        { 1, "http://example.org/", "http://example.org/" },
        { 2, "", "quickstarter:" },
        { 0, "", "about:blank" },
        { 3, "", "about:blank" },
    };
    for (auto& test : cases) {
        auto pane = twoTabPane();
        settings().setValue(platform::Value(std::int64_t { test.contentForTab }), "contentForTab");
        if (!test.homePage.empty())
            settings().setValue(platform::Value(test.homePage), "homePage");
        auto work = addGroup({});
        pane->addTabInGroup(std::nullopt, std::nullopt, false, work);
        auto stored = storedTabs(*pane, work);
        ASSERT_EQ(stored.size(), 1u);
        EXPECT_EQ(urlStringOfItem(*stored[0].dictionary()), test.stored);
        EXPECT_FALSE(idOfItem(*stored[0].dictionary()).empty());
        EXPECT_EQ(pane->tabs().size(), 2u) << "another group: no live tab";
    }

    settings().setValue(platform::Value(std::int64_t { 0 }), "contentForTab");
    auto pane = twoTabPane();
    // For the shown group the same call also opens a live tab, at the end. The given address
    // replaces the content from the setting, and the true flag makes the tab private.
    pane->addTabInGroup(url("/d"), std::string("D"), true, "");
    settle(*pane);
    EXPECT_EQ(paths(*pane), (std::vector<std::string> { "/b", "/c", "/d" }));
    EXPECT_TRUE(pane->tabs()[2]->isPrivate());
}

TEST_F(BrowserWindowTabGroupsTest, CopyingATabIntoAGroupGivesTheCopyANewId)
{
    auto pane = fourTabPane();
    auto work = addGroup({});
    // The source's id is read before the copy is made, so that the checks below can show both that
    // the copy differs and that the original kept its id.
    auto source = idOfItem(*storedTabs(*pane)[1].dictionary());
    pane->addTabToGroup(1, std::nullopt, work);
    auto copied = storedTabs(*pane, work);
    ASSERT_EQ(copied.size(), 1u);
    EXPECT_EQ(urlStringOfItem(*copied[0].dictionary()), url("/c"));
    EXPECT_NE(idOfItem(*copied[0].dictionary()), source);
    EXPECT_EQ(idOfItem(*storedTabs(*pane)[1].dictionary()), source);
    EXPECT_EQ(pane->tabs().size(), 4u);

    pane->addTabToGroup(9, std::nullopt, work);
    EXPECT_EQ(storedTabs(*pane, work).size(), 1u) << "an index past the group's tabs";

    // Without a target the user names a new group.
    pane->addTabToGroup(0, std::nullopt, std::nullopt);
    auto* prompt = dynamic_cast<platform::AlertController*>(pane->presentedViewController());
    ASSERT_NE(prompt, nullptr);
    // The button is found by its localized title, so the order of the prompt's actions does not
    // matter. The test enters no name before tapping it.
    auto ok = std::ranges::find_if(prompt->actions(), [](auto& action) { return action->title() == localizedString("OK"); });
    ASSERT_NE(ok, prompt->actions().end());
    prompt->tapAction(**ok);
    auto& groups = user().tabSession().tabGroups();
    ASSERT_EQ(groups.size(), 2u);
    // groups[0] is "Work" from above and groups[1] the one the prompt made; it must hold the
    // copied first tab.
    EXPECT_EQ(storedTabs(*pane, idOfItem(*groups[1].dictionary())).size(), 1u);
}

TEST_F(BrowserWindowTabGroupsTest, PinningAndSavingFollowTheLaunchSetting)
{
    auto pane = fourTabPane();
    // Pinning has to reach both the live tab and its stored record, since the record is what a
    // later restore reads.
    pane->pinTabInGroup(true, 3, "");
    EXPECT_TRUE(pane->tabs()[3]->isPinned());
    EXPECT_TRUE(dictionaryBool("pinned", *storedTabs(*pane)[3].dictionary()));

    // Changed only after the stored pin was checked, because saving under this value empties the
    // records.
    settings().setValue(platform::Value(std::int64_t { 2 }), "openAtLaunch");
    pane->saveSession();
    EXPECT_TRUE(storedTabs(*pane).empty()) << "tabs that do not reopen at launch are not kept";
}

TEST_F(BrowserWindowTabGroupsTest, TheWatchActivatesTheTabOfAnAddress)
{
    auto pane = fourTabPane();
    // /d sits at index 2. The second address belongs to no tab, and the active tab then stays
    // where it was.
    pane->activateTabWithURL(url("/d"));
    EXPECT_EQ(pane->activeTabIndex(), 2);
    pane->activateTabWithURL(url("/zzz"));
    EXPECT_EQ(pane->activeTabIndex(), 2);
}

// Menu rows depend on the state of the pane, so entries are looked up by title instead of by a
// fixed row number.
class BrowserWindowTabMenuTest : public BrowserWindowTabGroupsTest {
protected:
    // Opens the menu for a tab and chooses the entry of that id.
    void choose(BrowserViewController& pane, int index, TabMenuEntry entry, bool playing = false)
    {
        pane.showTabContextMenu(playing, playing, pane.allTabs()[index], 1, &pane.view(), index);
        auto* menu = dynamic_cast<PopupMenuController*>(pane.presentedViewController());
        // A failed ASSERT leaves only this helper, not the test that called it; the test goes on
        // and its own checks then fail too.
        ASSERT_NE(menu, nullptr);
        auto titles = titlesOf(*menu);
        auto wanted = std::find(titles.begin(), titles.end(), entryTitle(entry));
        ASSERT_NE(wanted, titles.end()) << entryTitle(entry);
        // The position among the titles serves as the row in section 0, so the third title is
        // tapped as row 2. This holds only while the table shows the items in one section and in
        // the same order.
        menu->tableView().userTapRow({ 0, static_cast<int>(wanted - titles.begin()) });
        settle(pane);
    }

    // An item without a title becomes "-" instead of being left out, which keeps list positions
    // equal to table rows.
    static std::vector<std::string> titlesOf(const PopupMenuController& menu)
    {
        std::vector<std::string> titles;
        for (auto& item : menu.items())
            titles.push_back(item.title.value_or("-"));
        return titles;
    }

    // Gets the title from the menu's own builder, with every option on and nine tabs, so that
    // entries shown only under some condition have a row too. An entry without a row gives an
    // empty string, which choose() then reports as not found.
    static std::string entryTitle(TabMenuEntry entry)
    {
        for (auto& row : tabContextMenuItems({ .tabCount = 9,
                                               .thisTabPlaysMedia = true,
                                               .otherTabsPlayMedia = true,
                                               .supportsPinnedTabs = true,
                                               .hasClosedTabs = true,
                                               .hasShareOption = true,
                                               .supportsTabGroups = true,
                                               .hasTabGroups = true })) {
            if (tabMenuEntryOfRow(row) == entry)
                return titleOfItem(row);
        }
        return {};
    }
};

TEST_F(BrowserWindowTabMenuTest, ShareAndCopyActOnTheMenusTabNotTheActiveOne)
{
    // The app's own share sheet: its "Copy" shows what was shared.
    AppAddressEntryServices::install();
    auto pane = fourTabPane();
    // Taps "Copy" in the sheet now presented, which puts the shared addresses on the pasteboard.
    // It has to run right after a share entry was chosen.
    auto copyFromShareSheet = [&] {
        auto* sheet = dynamic_cast<PopupMenuController*>(pane->presentedViewController());
        ASSERT_NE(sheet, nullptr);
        auto titles = titlesOf(*sheet);
        auto copy = std::find(titles.begin(), titles.end(), localizedString("Copy"));
        ASSERT_NE(copy, titles.end());
        sheet->tableView().userTapRow({ 0, static_cast<int>(copy - titles.begin()) });
        settle(*pane);
    };
    // Index 2 is /d while /b is active, so sharing the active tab by mistake would give another
    // address.
    choose(*pane, 2, TabMenuEntry::shareTab);
    copyFromShareSheet();
    EXPECT_EQ(platform::Pasteboard::general().strings(), std::vector<std::string> { url("/d") });

    choose(*pane, 2, TabMenuEntry::shareAllTabs);
    copyFromShareSheet();
    EXPECT_EQ(platform::Pasteboard::general().strings(),
        (std::vector<std::string> { url("/b"), url("/c"), url("/d"), url("/e") }));
    // Puts the fixture's own services back in place of the app's, which were needed only for the
    // share sheet.
    AddressEntryServices::setCurrent(&m_entryServices);

    choose(*pane, 3, TabMenuEntry::copyAddress);
    EXPECT_EQ(platform::Pasteboard::general().string(), url("/e"));
}

TEST_F(BrowserWindowTabMenuTest, EntriesCloseDuplicatePinAndGroupTheMenusTab)
{
    auto pane = fourTabPane();
    // The menu's tab is /d and the active one /b. /d stays as the menu's tab and /c because it is
    // pinned, so the active tab itself closes.
    choose(*pane, 2, TabMenuEntry::closeOtherTabs);
    EXPECT_EQ(paths(*pane), (std::vector<std::string> { "/c", "/d" })) << "the pinned tab stays";

    choose(*pane, 1, TabMenuEntry::duplicateTab);
    EXPECT_EQ(paths(*pane), (std::vector<std::string> { "/c", "/d", "/d" }));

    // Of the two /d tabs the first is pinned; the next step closes the second, at index 2, so the
    // pinned one remains at index 1.
    choose(*pane, 1, TabMenuEntry::pinTab);
    EXPECT_TRUE(pane->tabs()[1]->isPinned());

    choose(*pane, 2, TabMenuEntry::closeTab);
    EXPECT_EQ(paths(*pane), (std::vector<std::string> { "/c", "/d" }));

    auto work = addGroup({});
    pane->showTabContextMenu(false, false, pane->allTabs()[1], 2, &pane->view(), 1);
    auto* menu = dynamic_cast<PopupMenuController*>(pane->presentedViewController());
    ASSERT_NE(menu, nullptr);
    auto titles = titlesOf(*menu);
    auto addTo = std::find(titles.begin(), titles.end(), entryTitle(TabMenuEntry::addTabToGroup));
    ASSERT_NE(addTo, titles.end());
    menu->tableView().userTapRow({ 0, static_cast<int>(addTo - titles.begin()) });
    settle(*pane);
    // A titled menu comes in a navigation controller.
    auto* navigation = dynamic_cast<platform::NavigationController*>(pane->presentedViewController());
    ASSERT_NE(navigation, nullptr);
    auto* chooser = dynamic_cast<PopupMenuController*>(navigation->topViewController());
    ASSERT_NE(chooser, nullptr);
    // The chooser lists only the stored group, so row 0 is "Work" and the tap below files the
    // menu's tab there.
    EXPECT_EQ(titlesOf(*chooser), std::vector<std::string> { "Work" });
    chooser->tableView().userTapRow({ 0, 0 });
    settle(*pane);
    EXPECT_EQ(storedURLs(*pane, work), std::vector<std::string> { "/d" });
}

} // namespace vu::test
