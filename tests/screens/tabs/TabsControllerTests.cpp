/*
 * Drives the list of tabs, both as the root screen over a pane and as the list of one group. A
 * test stores marked tabs, shows the list, and then taps, drags or picks menu entries. The list
 * asks for changes through its handlers, which write a line to `calls` and in several cases change
 * the store, so the tests compare those lines, the stored tabs and the rows on screen. The empty
 * id of the pane's own group shows in the lines as a space at the end or two spaces in the middle.
 */
#include "TabScreensFixture.h"

#include "foundation/locale/LocalizedString.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/TableView.h"
#include "models/tabs/history/TabsHistory.h"
#include "screens/tabs/TabGroupsController.h"
#include "screens/tabs/TabsController.h"
#include "ui/tables/TabCell.h"
#include "users/GuestUser.h"
#include "users/Settings.h"

namespace vu::test {

namespace {

class TabsControllerTest : public TabScreensTest {
protected:
    // An empty group id stands for the pane's own tabs; the tests that show a group's list pass
    // its id with `isRoot` false.
    std::shared_ptr<TabsController> showList(std::string groupId = "", bool isRoot = true)
    {
        auto list = TabsController::make(&m_user, m_pane->sessionId(), m_pane->browserId(), std::move(groupId), isRoot, handlers());
        show(list);
        return list;
    }

    // The title must belong to a visible tab row: a missing one only records a failure, and a cell
    // of another kind makes the cast throw.
    TabCell& row(std::string_view title)
    {
        auto indexPath = m_driver->visibleRow(title);
        EXPECT_TRUE(indexPath) << "no row " << title;
        return dynamic_cast<TabCell&>(*m_driver->table()->cellForRow(*indexPath));
    }

    // Looks the tab up in the list's own records and opens the menu from its row. The first tab
    // with the title wins; with no match nothing opens, and the failure shows up only when the
    // menu is read or used.
    void openTabMenu(TabsController& list, std::string_view title)
    {
        for (const auto& value : list.tabs()) {
            if (value["title"].stringValue() == title) {
                list.showTabMenu(row(title).sharedView(), *value.dictionary());
                break;
            }
        }
        m_driver->settle();
    }

    // Names each button by the first thing that fits: "+" for the system's add item, then its
    // title, then its image's name. A button with none of these is left out, so the result can be
    // shorter than the bar.
    std::vector<std::string> barTitles(bool left)
    {
        std::vector<std::string> titles;
        auto& item = m_driver->currentScreen().navigationItem();
        for (auto& button : left ? item.leftBarButtonItems() : item.rightBarButtonItems()) {
            if (button->systemItem() == platform::BarButtonItem::SystemItem::Add)
                titles.push_back("+");
            else if (button->title())
                titles.push_back(*button->title());
            else if (button->image())
                titles.push_back(button->image()->name());
        }
        return titles;
    }
};

TEST_F(TabsControllerTest, TheRootListShowsThePanesTabsAndTheClosedOnesNewestFirst)
{
    // "Old" is added before "New", so the history must come back in the opposite order.
    m_user.settings().setValue(25, "tabHistorySize");
    m_user.tabsHistory().addClosedTab(*platform::URL::create("https://old.example/"), "Old", std::nullopt);
    m_user.tabsHistory().addClosedTab(*platform::URL::create("https://new.example/"), "New", std::nullopt);
    storeTabs({ "A", "*B", "C" });
    auto list = showList();
    EXPECT_EQ(m_driver->title(), localizedString("Tabs"));
    EXPECT_EQ(m_driver->visibleRowTexts(), (std::vector<std::string> { "A", "B", "C", "New", "Old" }));
    EXPECT_EQ(m_driver->sectionHeaders(), (std::vector<std::string> { "", localizedString("TabHistory") }));
    EXPECT_TRUE(list->isEditing()) << "tab rows can be dragged at any time";
    EXPECT_EQ(barTitles(true).back(), localizedString("TabGroups"));
    EXPECT_EQ(barTitles(false), (std::vector<std::string> { "+", "ellipsis.circle" }));

    m_driver->tapRow("New");
    EXPECT_EQ(calls, std::vector<std::string> { "open https://new.example/ 2" });
    EXPECT_FALSE(m_driver->presented()) << "dismissed before the address opens";
}

TEST_F(TabsControllerTest, AGuestSeesTheStandardGroupWithoutGroupsPinsOrButtons)
{
    GuestUser guest("Guest");
    auto& session = guest.tabSession();
    auto group = session.addGroup("Work");
    std::vector<FakeTab> tabs { FakeTab("A", "https://a.example/", "A") };
    session.saveTabs(m_pane->sessionId(), m_pane->browserId(), pointers(tabs));
    auto list = TabsController::make(&guest, m_pane->sessionId(), m_pane->browserId(), group, true, handlers());
    // Views find their user through the pane, so the pane must name the guest before the list is
    // shown.
    m_pane->owner = &guest;
    show(list);
    // The list was made with the id of "Work" but falls back to the standard group.
    EXPECT_EQ(list->groupId(), "");
    EXPECT_EQ(m_driver->visibleRowTexts(), std::vector<std::string> { "A" });
    EXPECT_TRUE(barTitles(true).empty() || barTitles(true).back() != localizedString("TabGroups"));
    EXPECT_TRUE(barTitles(false).empty());
    openTabMenu(*list, "A");
    auto titles = menuTitles();
    for (auto key : { "PinTab", "UnpinTab", "AddTabToGroup", "NewGroupFromTab" })
        EXPECT_EQ(std::ranges::count(titles, localizedString(key)), 0) << key;
    m_driver->dismissByGesture();
    m_driver->currentScreen().dismiss(false);
    m_driver->settle();
    // The pane outlives the guest, which is destroyed at the end of this test, so its owner must
    // be the fixture's user again.
    m_pane->owner = &m_user;
}

TEST_F(TabsControllerTest, TheTabMenuFollowsPinnedActiveAndRights)
{
    m_user.tabSession().addGroup("Work");
    auto L = [](std::string_view key) { return localizedString(key); };
    struct Case {
        std::vector<std::string> tabs;
        std::string pressed;
        std::vector<std::string> menu;
    };
    // What the cases have in common: the active tab gets no ActivateTab, a pinned one gets
    // UnpinTab in place of PinTab and no CloseTab, and CloseOtherTabs needs an unpinned tab
    // besides the pressed one. In the last case A is pinned and active, yet C can still be closed
    // from its menu.
    const Case cases[] = {
        { { "*A", "B", "C" }, "B",
            { L("CloseTab"), L("CloseOtherTabs"), L("CloseAllTabs"), "-", L("ActivateTab"), L("PinTab"), "-",
                L("DuplicateTab"), L("CopyAddress"), "-", L("AddTabToGroup"), L("NewGroupFromTab") } },
        { { "*A", "B" }, "A",
            { L("CloseTab"), L("CloseOtherTabs"), L("CloseAllTabs"), L("PinTab"), "-", L("DuplicateTab"),
                L("CopyAddress"), "-", L("AddTabToGroup"), L("NewGroupFromTab") } },
        // One pinned tab and one other: the other offers only closing itself.
        { { "^*A", "B" }, "B",
            { L("CloseTab"), "-", L("ActivateTab"), L("PinTab"), "-", L("DuplicateTab"), L("CopyAddress"), "-",
                L("AddTabToGroup"), L("NewGroupFromTab") } },
        // A group of pinned tabs only: no close entries; the menu starts with a separator.
        { { "^*A", "^B" }, "B",
            { "-", L("ActivateTab"), L("UnpinTab"), "-", L("DuplicateTab"), L("CopyAddress"), "-", L("AddTabToGroup"),
                L("NewGroupFromTab") } },
        { { "^*A", "^B", "C" }, "A",
            { L("CloseOtherTabs"), L("UnpinTab"), "-", L("DuplicateTab"), L("CopyAddress"), "-", L("AddTabToGroup"),
                L("NewGroupFromTab") } },
    };
    for (const auto& expected : cases) {
        SCOPED_TRACE(testing::Message() << "pressed " << expected.pressed << " of " << expected.tabs.size());
        storeTabs(expected.tabs);
        auto list = showList();
        openTabMenu(*list, expected.pressed);
        EXPECT_EQ(menuTitles(), expected.menu);
        m_driver->dismissByGesture();
        m_driver->currentScreen().dismiss(false);
        m_driver->settle();
    }
}

TEST_F(TabsControllerTest, TabMenuEntriesReachTheHandlersAndTheListReadsTheStoreBack)
{
    storeTabs({ "*A", "B", "C" });
    auto list = showList();
    openTabMenu(*list, "B");
    chooseMenuEntry(localizedString("CloseOtherTabs"));
    // No single index, but tab 1 to keep: the handler removes A and C from the store, and the list
    // reads B back.
    EXPECT_EQ(calls, std::vector<std::string> { "close - 1 " });
    EXPECT_EQ(m_driver->visibleRowTexts(), std::vector<std::string> { "B" });
    EXPECT_TRUE(m_driver->presented()) << "the list stays open";

    calls.clear();
    storeTabs({ "*A", "B" });
    // `storeTabs` writes past the open list, so the list has to be told to read again.
    list->reload(true);
    openTabMenu(*list, "B");
    chooseMenuEntry(localizedString("ActivateTab"));
    EXPECT_EQ(calls, std::vector<std::string> { "activate 1 " });
    EXPECT_EQ(storedTabs(), (std::vector<std::string> { "A", "*B" }));
    ASSERT_TRUE(m_driver->presented()) << "activating from the menu keeps the list";

    calls.clear();
    openTabMenu(*list, "A");
    chooseMenuEntry(localizedString("PinTab"));
    EXPECT_EQ(calls, std::vector<std::string> { "pin 0  true" });
    EXPECT_EQ(storedTabs(), (std::vector<std::string> { "^A", "*B" }));

    calls.clear();
    openTabMenu(*list, "B");
    chooseMenuEntry(localizedString("CopyAddress"));
    EXPECT_EQ(platform::Pasteboard::general().string(), "https://example.org/B");
    openTabMenu(*list, "B");
    chooseMenuEntry(localizedString("DuplicateTab"));
    // Copying the address added no line, so the duplicate's request stands alone, with B's address
    // and title.
    EXPECT_EQ(calls, std::vector<std::string> { "add https://example.org/B B false " });
    openTabMenu(*list, "B");
    chooseMenuEntry(localizedString("NewGroupFromTab"));
    // The duplicate is titled B as well, but `openTabMenu` takes the first match, so the index is
    // still 1. The "-" says that no target group was given, which asks for a new one.
    EXPECT_EQ(calls.back(), "addTo 1  -");
}

TEST_F(TabsControllerTest, AddToGroupKeepsTheRowsUntilAGroupIsChosen)
{
    auto& session = m_user.tabSession();
    auto work = session.addGroup("Work");
    session.addGroup("Home");
    storeTabs({ "*A", "B" });
    auto list = showList();
    openTabMenu(*list, "B");
    // Holds on to B's cell to compare identities later: the same cell means that the rows were
    // left alone.
    auto rowBefore = list->cellsOfSection(0)[1];
    chooseMenuEntry(localizedString("AddTabToGroup"));
    EXPECT_EQ(menuTitles(), (std::vector<std::string> { "Work", "Home" }));
    EXPECT_EQ(list->cellsOfSection(0)[1], rowBefore) << "the rows were not rebuilt";
    chooseMenuEntry("Work");
    EXPECT_EQ(calls, std::vector<std::string> { "addTo 1  " + work });
    // The fixture's handler only records this call, so the new cell comes from a reload that
    // happens even though the store did not change.
    EXPECT_NE(list->cellsOfSection(0)[1], rowBefore);
    EXPECT_TRUE(m_driver->presented()) << "the list stays open";
}

TEST_F(TabsControllerTest, TappingARowActivatesTheTabAndClosesTheList)
{
    storeTabs({ "*A", "B" });
    showList();
    m_driver->tapRow("B");
    // Unlike ActivateTab in the menu, a tap on the row also closes the list.
    EXPECT_EQ(calls, std::vector<std::string> { "activate 1 " });
    EXPECT_FALSE(m_driver->presented());
}

TEST_F(TabsControllerTest, TheCloseButtonClosesItsTabAndTheListShowsWhatIsLeft)
{
    storeTabs({ "*A", "B", "C" });
    showList();
    m_driver->tap(*row("B").closeButton());
    EXPECT_EQ(calls, std::vector<std::string> { "close 1 - " });
    EXPECT_EQ(m_driver->visibleRowTexts(), (std::vector<std::string> { "A", "C" }));
}

TEST_F(TabsControllerTest, MovingPinnedTabsFirstOrLast)
{
    struct Case {
        bool first;
        std::vector<std::string> moves;
        std::vector<std::string> result;
    };
    // Both directions start with the last pinned tab that is out of place. First: E goes from 4 to
    // 1, giving A E B C D, then C from 3 to 1, giving A C E B D. Last: C goes from 2 to 3, giving
    // A B D C E, then A from 0 to 2, giving B D A C E. Each index counts in the order left by the
    // move before it, and the pinned tabs keep their order among themselves.
    for (const auto& expected : {
             Case { true, { "move 4 1 ", "move 3 1 " }, { "^*A", "^C", "^E", "B", "D" } },
             Case { false, { "move 2 3 ", "move 0 2 " }, { "B", "D", "^*A", "^C", "^E" } },
         }) {
        SCOPED_TRACE(expected.first ? "first" : "last");
        calls.clear();
        storeTabs({ "^*A", "B", "^C", "D", "^E" });
        auto list = showList();
        list->movePinnedTabs(expected.first);
        EXPECT_EQ(calls, expected.moves);
        EXPECT_EQ(storedTabs(), expected.result);
        std::vector<std::string> shown;
        // The rows show bare titles, so "^*A" is cut to "A".
        for (auto title : expected.result)
            shown.push_back(title.substr(title.find_first_not_of("^*")));
        EXPECT_EQ(m_driver->visibleRowTexts(), shown);
        m_driver->currentScreen().dismiss(false);
        m_driver->settle();
    }
}

TEST_F(TabsControllerTest, PinnedTabsAlreadyInPlaceAreNotMoved)
{
    storeTabs({ "^*A", "^B", "C" });
    auto list = showList();
    // The cell's address tells whether the rows were rebuilt; a request that moves nothing must
    // leave them alone.
    auto* rowBefore = &row("C");
    list->movePinnedTabs(true);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(&row("C"), rowBefore) << "no reload";
    storeTabs({ "*A", "^B", "^C" });
    list->reload(true);
    list->movePinnedTabs(false);
    EXPECT_TRUE(calls.empty());
}

TEST_F(TabsControllerTest, ANewTabIsAskedForAndTheListReadsItBackLater)
{
    storeTabs({ "*A" });
    auto list = showList();
    list->showNewTabMenu(std::monostate {});
    EXPECT_EQ(menuTitles(), (std::vector<std::string> { localizedString("NewTab"), localizedString("NewPrivateTab") }));
    chooseMenuEntry(localizedString("NewPrivateTab"));
    // The address and the title are both left open, and the handler stores the record at once
    // under the title "New".
    EXPECT_EQ(calls, std::vector<std::string> { "add - - true " });
    // The store already holds the new tab, but the list does not show it until `advance` has let
    // some time pass.
    EXPECT_EQ(m_driver->visibleRowTexts(), std::vector<std::string> { "A" });
    advance(0.3);
    EXPECT_EQ(m_driver->visibleRowTexts(), (std::vector<std::string> { "A", "New" }));
}

TEST_F(TabsControllerTest, PrivateTabsShowTheLockOnlyWhileTheyAreProtected)
{
    storeTabs({ "*A", "!B" });
    showList();
    auto* picture = row("B").iconView()->image().get();
    EXPECT_TRUE(!picture || picture->name() != "lock");
    m_driver->currentScreen().dismiss(false);
    m_user.settings().setValue(true, "privateTabsAuthentication");
    showList();
    ASSERT_TRUE(row("B").iconView()->image());
    EXPECT_NE(row("B").iconView()->image(), row("A").iconView()->image());
    EXPECT_FALSE(row("A").iconView()->image()) << "no snapshot was stored for A";
}

TEST_F(TabsControllerTest, AGroupsListEditsTheGroupAndCanBecomeThePanesGroup)
{
    auto& session = m_user.tabSession();
    auto work = session.addGroup("Work");
    auto list = showList(work, false);
    EXPECT_EQ(m_driver->title(), "Work (" + localizedString("TabGroup") + ")");
    EXPECT_EQ(m_driver->sectionHeaders().front(), localizedString("GroupSettings"));
    auto* field = ScreenDriver::findView<platform::TextField>(m_driver->table()->cellForRow({ 0, 0 })->contentView());
    ASSERT_TRUE(field);
    // The field already holds "Work" and the typed text is added to its end, hence the space in
    // front.
    m_driver->typeText(*field, " Office");
    field->userPressReturn();
    m_driver->settle();
    EXPECT_EQ(session.tabGroups().front()["title"].stringValue(), "Work Office");

    // The button in section 2 makes this group the pane's own: it reports the group's id and
    // closes the list.
    m_driver->tap(*ScreenDriver::findView<platform::Button>(m_driver->table()->cellForRow({ 2, 0 })->contentView()));
    EXPECT_EQ(calls, std::vector<std::string> { "group " + work });
    EXPECT_FALSE(m_driver->presented());
}

// Dragging a tab's row moves that tab, in the pane's own tabs and in a group's: the list and
// the stored tabs show the new order.
TEST_F(TabsControllerTest, DraggingARowMovesThatTabInTheListAndTheStore)
{
    auto& session = m_user.tabSession();
    std::vector<FakeTab> grouped { FakeTab("A", "https://a.example/", "A"), FakeTab("B", "https://b.example/", "B"),
        FakeTab("C", "https://c.example/", "C") };
    auto work = session.addGroupFromTabs(m_pane->sessionId(), m_pane->browserId(), "Work", pointers(grouped));
    // The pane shows its own tabs again.
    session.setSessionGroup(m_pane->sessionId(), m_pane->browserId(), "");
    // Stored after the switch back, so D, E and F become the pane's own tabs and not the group's.
    storeTabs({ "D", "*E", "F" });
    for (auto group : { std::string(), work }) {
        SCOPED_TRACE(group.empty() ? "the pane's tabs" : "a group's tabs");
        showList(group, group.empty());
        auto last = group.empty() ? "F" : "C";
        auto first = group.empty() ? "D" : "A";
        // The last tab goes to the first one's place: D E F becomes F D E, and A B C becomes C A
        // B.
        m_driver->table()->userMoveRow(*m_driver->visibleRow(last), *m_driver->visibleRow(first));
        m_driver->settle();
        auto titles = storedTabs(group);
        // Only the order matters here, so the active mark is dropped.
        for (auto& title : titles)
            std::erase(title, '*');
        auto shown = m_driver->visibleRowTexts();
        EXPECT_EQ(titles, group.empty() ? (std::vector<std::string> { "F", "D", "E" }) : (std::vector<std::string> { "C", "A", "B" }));
        // A group's list also has rows for its settings, so only the positions of two titles are
        // compared. A title that is not shown counts as past the end.
        auto at = [&](std::string_view title) { return std::ranges::find(shown, title) - shown.begin(); };
        EXPECT_LT(at(last), at(first)) << "the list shows the new order";
        m_driver->currentScreen().dismiss(false);
        m_driver->settle();
    }
}

// A group's list is in edit mode so that its tabs can be dragged; its Title and Icon rows, which
// cannot be edited, make no room for a delete control and stand under their section's header.
TEST_F(TabsControllerTest, TheGroupsSettingsRowsAreNotIndentedWhileItsTabsCanBeDragged)
{
    // Layout is forced because the frame is read straight after. A left edge of 0 means that the
    // cell's content was not moved aside for an edit control.
    auto contentStart = [&](platform::IndexPath indexPath) {
        auto cell = m_driver->table()->cellForRow(indexPath);
        cell->layoutIfNeeded();
        return cell->contentView().frame().minX();
    };
    storeTabs({ "A", "*B" });
    auto work = m_user.tabSession().addGroupFromTabs(m_pane->sessionId(), m_pane->browserId(), "Work", std::nullopt);
    auto group = showList(work, false);
    ASSERT_TRUE(group->isEditing()) << "its tabs can be dragged";
    EXPECT_EQ(contentStart({ 0, 0 }), 0) << "Title";
    EXPECT_EQ(contentStart({ 0, 1 }), 0) << "Icon";
}

TEST_F(TabsControllerTest, TheGroupsButtonPushesTheGroupsScreenWithTheSameHandlers)
{
    storeTabs({ "*A" });
    showList();
    m_driver->tapBarButton(localizedString("TabGroups"));
    ASSERT_TRUE(dynamic_cast<TabGroupsController*>(&m_driver->currentScreen()));
    m_driver->tapRow(localizedString("Tabs"));
    // The pushed screen's lines land in the same `calls` as the list's, and the empty id after
    // "group " is that of the pane's own tabs.
    EXPECT_EQ(calls, (std::vector<std::string> { "finished", "group " })) << "the stack is gone before the pane switches";
}

} // namespace

} // namespace vu::test
