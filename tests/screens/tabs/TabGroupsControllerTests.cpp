/*
 * Drives the screen that lists a user's tab groups, closed tabs and the tabs of other devices. A
 * test puts data into the user's session, history or settings, presents the screen through the
 * fixture, and then acts on its rows, menus and prompts through the driver. Results are read from
 * the visible rows, from the stored session or history, and from the lines that the fixture's
 * handlers append to `calls`.
 */
#include "TabScreensFixture.h"

#include "foundation/locale/LocalizedString.h"

#include <fmt/core.h>
#include "platform/foundation/PropertyList.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "models/tabs/history/TabsHistory.h"
#include "screens/tabs/TabGroupsController.h"
#include "screens/tabs/TabsController.h"
#include "ui/tables/TabGroupCell.h"
#include "users/Settings.h"

namespace vu::test {

namespace {

class TabGroupsControllerTest : public TabScreensTest {
protected:
    // The returned pointer keeps the controller alive after it is dismissed, which matters to a
    // test that checks what its destruction reports.
    std::shared_ptr<TabGroupsController> showGroups()
    {
        auto screen = TabGroupsController::make(&m_user, m_pane->sessionId(), m_pane->browserId(), handlers());
        show(screen);
        return screen;
    }

    // Finds the row by its shown text, so the title must be visible now: the expectation records a
    // failure but does not stop the code after it. The cast throws if the row holds another kind
    // of cell.
    TabGroupCell& groupRow(std::string_view title)
    {
        auto indexPath = m_driver->visibleRow(title);
        EXPECT_TRUE(indexPath) << "no row " << title;
        return dynamic_cast<TabGroupCell&>(*m_driver->table()->cellForRow(*indexPath));
    }

    // Fills the history directly, without going through a pane. The size is set first so that the
    // entries have room. Index 0 is added first, so after `closeTabs(3)` the newest entry is
    // "Closed 2".
    void closeTabs(int count)
    {
        m_user.settings().setValue(25, "tabHistorySize");
        for (int index = 0; index < count; ++index)
            m_user.tabsHistory().addClosedTab(*platform::URL::create(fmt::format("https://closed{}.example/", index)),
                fmt::format("Closed {}", index), platform::Data { 1, 2, 3 });
    }

    // Reads the groups file rather than asking the session, so a test sees what was really saved.
    // A missing file, or one that holds no array, gives an empty list, just like a file without
    // groups.
    std::vector<std::string> storedGroupTitles()
    {
        std::vector<std::string> titles;
        auto file = platform::readPropertyListFile(sessionFolder(m_user) / TabSession::kGroupsFileName);
        if (file && file->array()) {
            for (const auto& group : *file->array())
                titles.emplace_back(group["title"].stringValue());
        }
        return titles;
    }

    // No text means Cancel, while an empty string is still confirmed with OK; the two must stay
    // apart, because an empty title makes a group and cancelling does not. A failed ASSERT leaves
    // only this helper, and the calling test goes on.
    void answerPrompt(std::optional<std::string> text)
    {
        ASSERT_TRUE(m_driver->alert()) << "no prompt";
        if (!text) {
            m_driver->chooseAlertAction(localizedString("Cancel"));
            return;
        }
        if (!m_driver->alert()->textFields().empty())
            m_driver->typeText(*m_driver->alert()->textFields()[0], *text);
        m_driver->chooseAlertAction(localizedString("OK"));
    }
};

TEST_F(TabGroupsControllerTest, AUserWithNothingElseSeesTheStandardTabsAlone)
{
    storeTabs({ "*A", "B" });
    showGroups();
    EXPECT_EQ(m_driver->sectionHeaders(), std::vector<std::string> { localizedString("StandardTabs") });
    EXPECT_EQ(m_driver->visibleRowTexts(), std::vector<std::string> { localizedString("Tabs") });
    EXPECT_EQ(groupRow(localizedString("Tabs")).detailLabel()->text(), "(2)");
    EXPECT_FALSE(groupRow(localizedString("Tabs")).checkMark()->isHidden());
}

TEST_F(TabGroupsControllerTest, GroupTitlesAreShownAsTypedAndTheCurrentGroupIsChecked)
{
    auto& session = m_user.tabSession();
    // "NewTab" is also a key for a localized text, so a screen that passed stored titles through
    // `localizedString` could show something else here.
    session.addGroup("NewTab");
    auto work = session.addGroup("Work");
    session.setSessionGroup(m_pane->sessionId(), m_pane->browserId(), work);
    showGroups();
    EXPECT_EQ(m_driver->visibleRowTexts(), (std::vector<std::string> { localizedString("Tabs"), "NewTab", "Work" }))
        << "a title that happens to be a text key is not translated";
    EXPECT_TRUE(groupRow(localizedString("Tabs")).checkMark()->isHidden());
    EXPECT_FALSE(groupRow("Work").checkMark()->isHidden());
    EXPECT_EQ(groupRow("Work").detailLabel()->text(), "(0)");
}

TEST_F(TabGroupsControllerTest, DeletingAGroupKeepsTheTabsThePaneShows)
{
    auto& session = m_user.tabSession();
    storeTabs({ "*A" });
    auto work = session.addGroupFromTabs(m_pane->sessionId(), m_pane->browserId(), "Work", std::nullopt);
    session.setSessionGroup(m_pane->sessionId(), m_pane->browserId(), work);
    showGroups();
    ASSERT_TRUE(m_driver->table()->userDeleteRow(*m_driver->visibleRow("Work")));
    m_driver->settle();
    EXPECT_TRUE(session.tabGroups().empty());
    EXPECT_TRUE(storedGroupTitles().empty());
    // The fixture's close handler writes lines that begin with "close", so none may appear; other
    // calls would not fail the test.
    EXPECT_TRUE(std::ranges::none_of(calls, [](auto& call) { return call.starts_with("close"); }));
}

TEST_F(TabGroupsControllerTest, MovingAGroupRowReordersTheStoredGroups)
{
    auto& session = m_user.tabSession();
    for (auto title : { "One", "Two", "Three" })
        session.addGroup(title);
    auto screen = showGroups();
    screen->setEditing(true, false);
    // Dropping "Three" on the place of "One" turns One, Two, Three into Three, One, Two. Both
    // index paths are taken while the rows still stand in the old order.
    auto from = *m_driver->visibleRow("Three");
    auto to = *m_driver->visibleRow("One");
    m_driver->table()->userMoveRow(from, to);
    m_driver->settle();
    EXPECT_EQ(storedGroupTitles(), (std::vector<std::string> { "Three", "One", "Two" }));
}

TEST_F(TabGroupsControllerTest, NewGroupsAreEmptyOrMadeOfThePanesOpenTabs)
{
    auto& session = m_user.tabSession();
    m_pane->openTabs = { std::make_shared<FakeTab>("t1", "https://one.example/", "One"),
        std::make_shared<FakeTab>("t2", "https://two.example/", "Two") };
    auto screen = showGroups();
    // `name` is what is typed into the prompt and `title` what the new group must be called; a
    // missing `title` means that no group may be added.
    struct Case {
        std::string entry;
        std::optional<std::string> name;
        std::optional<std::string> title;
        std::size_t tabs;
    };
    for (const auto& expected : { Case { localizedString("AddGroupFromTabs"), "Work", "Work", 2 },
             Case { localizedString("AddEmptyGroup"), "Empty", "Empty", 0 },
             Case { localizedString("AddEmptyGroup"), "", "", 0 },
             Case { localizedString("AddEmptyGroup"), std::nullopt, std::nullopt, 0 } }) {
        SCOPED_TRACE(expected.entry + " " + expected.name.value_or("(cancelled)"));
        // Groups pile up over the cases, so each case compares with the count just before it: 0,
        // 1, 2 and, for the cancelled prompt, 3, which must not change.
        auto before = session.tabGroups().size();
        screen->showAddMenu(std::monostate {});
        m_driver->settle();
        EXPECT_EQ(menuTitles(), (std::vector<std::string> { localizedString("AddEmptyGroup"), localizedString("AddGroupFromTabs") }));
        chooseMenuEntry(expected.entry);
        EXPECT_EQ(m_driver->alert()->title(), localizedString("NewTabGroup"));
        answerPrompt(expected.name);
        if (!expected.title) {
            EXPECT_EQ(session.tabGroups().size(), before);
            continue;
        }
        ASSERT_EQ(session.tabGroups().size(), before + 1);
        const auto& group = session.tabGroups().back();
        EXPECT_EQ(group["title"].stringValue(), *expected.title);
        EXPECT_EQ(group["tabs"].size(), expected.tabs);
    }
    // Three groups from the four cases, plus the row of the standard tabs.
    EXPECT_EQ(m_driver->visibleRowTexts().size(), 4U) << "the list shows the new groups at once";
}

TEST_F(TabGroupsControllerTest, TheDeleteMenuClosesTheStandardTabsOrEmptiesTheHistory)
{
    storeTabs({ "*A", "B", "C" });
    auto screen = showGroups();
    screen->showDeleteMenu(std::monostate {});
    m_driver->settle();
    // The history is still empty, so the menu has no entry for deleting it.
    EXPECT_EQ(menuTitles(), std::vector<std::string> { localizedString("CloseAllTabs") });
    chooseMenuEntry(localizedString("CloseAllTabs"));
    EXPECT_EQ(m_driver->alert()->message(), localizedString("CloseAllTabsMessage"));
    m_driver->chooseAlertAction(localizedString("OK"));
    // The missing index and the missing kept tab are each written as "-"; the space at the end is
    // followed by the empty id of the standard tabs.
    EXPECT_EQ(calls, std::vector<std::string> { "close - - " });
    EXPECT_EQ(groupRow(localizedString("Tabs")).detailLabel()->text(), "(0)") << "the count after the pane closed them";

    closeTabs(2);
    // The history was changed behind the open screen, so the sections are read again before the
    // menu is asked for.
    screen->reloadSections();
    screen->showDeleteMenu(std::monostate {});
    m_driver->settle();
    EXPECT_EQ(menuTitles(), (std::vector<std::string> { localizedString("CloseAllTabs"), localizedString("DeleteTabsHistory") }));
    chooseMenuEntry(localizedString("DeleteTabsHistory"));
    m_driver->chooseAlertAction(localizedString("Cancel"));
    EXPECT_EQ(m_user.tabsHistory().count(), 2);
    screen->showDeleteMenu(std::monostate {});
    m_driver->settle();
    chooseMenuEntry(localizedString("DeleteTabsHistory"));
    m_driver->chooseAlertAction(localizedString("OK"));
    EXPECT_EQ(m_user.tabsHistory().count(), 0);
    EXPECT_EQ(m_driver->sectionHeaders(), std::vector<std::string> { localizedString("StandardTabs") });
}

TEST_F(TabGroupsControllerTest, ClosedTabsAreListedNewestFirstAndReopenWithoutTheirState)
{
    closeTabs(3);
    showGroups();
    EXPECT_EQ(m_driver->visibleRowTexts(),
        (std::vector<std::string> { localizedString("Tabs"), "Closed 2", "Closed 1", "Closed 0" }));
    m_driver->tapRow("Closed 1");
    // "finished" comes first: the stack is dismissed before the address is opened. The 2 is the
    // URL's destination as the handler prints it.
    EXPECT_EQ(calls, (std::vector<std::string> { "finished", "open https://closed1.example/ 2" }));
}

TEST_F(TabGroupsControllerTest, OtherDevicesTabsGoWhenSyncIsOffAndAllAtOnceWhenOneIsDeleted)
{
    auto& session = m_user.tabSession();
    session.mutableSharedTabs()["Pad"] = platform::Array { platform::Dictionary { { "url", "https://a.example/" }, { "title", "A" } },
        platform::Dictionary { { "url", "https://b.example/" }, { "title", "B" } } };
    showGroups();
    // Showing the screen with sync off removes the shared tabs put in above from the session too,
    // not just from the list.
    EXPECT_FALSE(session.syncsTabs());
    EXPECT_TRUE(session.sharedTabs().empty());
    EXPECT_EQ(m_driver->sectionHeaders(), std::vector<std::string> { localizedString("StandardTabs") });
    m_driver->currentScreen().dismiss(false);
    m_driver->settle();

    // With these three settings on, `syncsTabs` becomes true. The first showing emptied the shared
    // tabs, so they are put in again below.
    for (auto key : { "iCloudEnabled", "userHasICloudOption", "iCloudSyncTabs" })
        m_user.settings().setValue(true, key);
    ASSERT_TRUE(session.syncsTabs());
    session.mutableSharedTabs()["Pad"] = platform::Array { platform::Dictionary { { "url", "https://a.example/" }, { "title", "A" } },
        platform::Dictionary { { "url", "https://b.example/" }, { "title", "B" } } };
    showGroups();
    EXPECT_EQ(m_driver->sectionHeaders(), (std::vector<std::string> { localizedString("StandardTabs"), "Pad" }));
    // Only B's row is deleted, but A comes from the same device and goes with it.
    ASSERT_TRUE(m_driver->table()->userDeleteRow(*m_driver->visibleRow("B")));
    m_driver->settle();
    EXPECT_TRUE(session.sharedTabs().empty());
    EXPECT_EQ(m_driver->visibleRowTexts(), std::vector<std::string> { localizedString("Tabs") }) << "the whole device went";
}

TEST_F(TabGroupsControllerTest, TheFinishedHandlerRunsOnceWhenTheStackIsDismissed)
{
    storeTabs({ "*A" });
    auto screen = showGroups();
    groupRow(localizedString("Tabs")).editButton()->tap();
    m_driver->settle();
    ASSERT_TRUE(dynamic_cast<TabsController*>(&m_driver->currentScreen()));
    m_driver->goBack();
    EXPECT_TRUE(calls.empty()) << "going back to the groups is not the end";
    m_driver->dismissByGesture();
    EXPECT_EQ(calls, std::vector<std::string> { "finished" });
    // The test held a reference of its own. Letting it go allows the controller to be destroyed,
    // which must not report a second "finished".
    screen.reset();
    m_driver->settle();
    EXPECT_EQ(calls, std::vector<std::string> { "finished" });
}

TEST_F(TabGroupsControllerTest, ATabClosedInAPushedListUpdatesTheCounts)
{
    storeTabs({ "*A", "B" });
    showGroups();
    groupRow(localizedString("Tabs")).editButton()->tap();
    m_driver->settle();
    auto& list = dynamic_cast<TabsController&>(m_driver->currentScreen());
    EXPECT_FALSE(list.isRoot());
    // Index 1 is B, no tab is named to keep, and the empty group id stands for the standard tabs.
    // The handler removes B from the store, so the count must have fallen from (2) to (1) when the
    // groups are back on screen.
    list.handlers().closeTabHandler(1, std::nullopt, "");
    m_driver->goBack();
    EXPECT_EQ(groupRow(localizedString("Tabs")).detailLabel()->text(), "(1)");
}

} // namespace

} // namespace vu::test
