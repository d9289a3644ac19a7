// The command list editor on panels of the test, driven as a person would: rows dragged between
// the lists and the palette, sent through their more buttons, added from a list's header and the
// factory lists restored; every list is read back from the settings.

#include "screens/commands/editor/ListConfigurationViewController.h"
#include "screens/commands/editor/ToolbarItemCell.h"
#include "ui/menus/PopupMenuController.h"
#include "ui/editors/CollectionViewController.h"
#include "ui/editors/EditorTestSupport.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "ui/tables/MultiPopupController.h"
#include "users/Settings.h"
#include "users/commandlists/CommandLists.h"

namespace vu::test {

namespace {

using T = ToolbarItemType;

// Builds one command section of a panel. The optional values are written only when they are given,
// so a section without a folder or limit has no such entry at all, rather than an empty one. In
// these tests isReceiver is true for a list that takes commands and false for the palette.
platform::Dictionary listConfigurationCommandSection(std::string key, std::optional<bool> isReceiver, std::string header,
    std::optional<std::string> folder = std::nullopt, std::optional<std::int64_t> limit = std::nullopt)
{
    platform::Dictionary extra { { "key", key }, { "header", header } };
    if (isReceiver)
        extra.insert_or_assign("isReceiver", *isReceiver);
    // A section written without a folder is the one the tests read back under the folder "", as
    // with the root action menu.
    if (folder)
        extra.insert_or_assign("folder", *folder);
    if (limit)
        extra.insert_or_assign("limit", *limit);
    return section(platform::Array { row({ { "type", 16 } }) }, std::move(extra));
}

// The subview of a header with a tag (the header's own tag is its section).
platform::View* listConfigurationHeaderPart(const platform::View& header, int tag)
{
    // Only direct subviews are searched and the first match wins. The tests use tag 1 for the
    // title label and tag 2 for the add button.
    for (auto& subview : header.subviews()) {
        if (subview->tag() == tag)
            return subview.get();
    }
    // Null is a result the tests rely on: it is how they see that the palette's header has no add
    // button.
    return nullptr;
}

// A section that holds no command list. It comes first in the toolbar panel, so the command
// sections start at index 1 and any mix-up between section index and receiver index shows.
platform::Dictionary listConfigurationSettingsSection()
{
    return section(platform::Array { row({ { "type", 1 }, { "key", "showToolbarTitles" }, { "title", "Titles" } }) });
}

// The tests write a panel and the stored lists, open the screen, act on it through its table,
// menus or buttons, and then compare the settings. The panel and lists come first because the
// screen's sections are built from them.
class ListConfiguration : public EditorTest {
protected:
    // Makes a new CommandLists over the user's settings at each call, so a check after a drag or a
    // menu choice reads what the screen has stored and not something this fixture kept.
    CommandLists lists() { return CommandLists(m_user->settings()); }

    // One settings section, the top and bottom toolbars of the large layout, the palette.
    void writeToolbarPanel(std::optional<std::int64_t> bottomLimit = std::nullopt)
    {
        // The order fixes the section numbers used throughout: 0 is the settings section, 1 the
        // top list, 2 the bottom list and 3 the palette. Only the bottom list can be given a
        // limit.
        writePanel("Toolbars", platform::Array { listConfigurationSettingsSection(),
                                   listConfigurationCommandSection("topToolbarItems", true, "Top", "Large"),
                                   listConfigurationCommandSection("bottomToolbarItems", true, "Bottom", "Large", bottomLimit),
                                   listConfigurationCommandSection("toolbarIcons", false, "Available") });
    }
    ListConfigurationViewController& open(std::string panel)
    {
        // A second call replaces m_screen, so the helpers below act on the screen opened last.
        m_screen = std::make_shared<ListConfigurationViewController>(&*m_user, std::nullopt, std::move(panel), nullptr);
        return show(m_screen);
    }
    ToolbarItemCell& commandRow(int section, int row)
    {
        // The at() calls throw for a section or row that does not exist, and the cast gives null
        // for a row that is not a command row, such as one of a settings section.
        auto* cell = dynamic_cast<ToolbarItemCell*>(m_screen->sections().at(section).cells.at(row).get());
        EXPECT_TRUE(cell) << section << "," << row;
        return *cell;
    }
    std::vector<std::pair<std::string, int>> targets(int section, int row)
    {
        // Reduces each target to its title and destination section, so that a whole row's choices
        // can be compared at once. The section is -1 for the choice that takes the command out of
        // its list.
        std::vector<std::pair<std::string, int>> result;
        for (auto& target : commandRow(section, row).targets())
            result.emplace_back(target.title, target.section);
        return result;
    }
    // Opens a row's more button and chooses target n.
    void send(int section, int row, int target)
    {
        // The menu lists the row's targets in order, so target n is row n of its only section used
        // here. Settling first lets the menu be presented before it is looked up; settling again
        // lets the choice take effect before the caller reads the lists.
        commandRow(section, row).moreButton()->tap();
        m_driver->settle();
        auto* menu = dynamic_cast<PopupMenuController*>(m_driver->presented());
        // A fatal assertion needs a function that returns void, which is why this helper hands
        // nothing back and its callers check the lists instead.
        ASSERT_TRUE(menu);
        menu->tableView().userTapRow({ 0, target });
        m_driver->settle();
    }
    // Returns where the row ended up, which need not be the place asked for. A successful drag is
    // checked by the result being present, a refused one by the result differing from the
    // requested path.
    std::optional<platform::IndexPath> drag(platform::IndexPath from, platform::IndexPath to)
    {
        auto moved = m_screen->tableView().userMoveRow(from, to);
        m_driver->settle();
        return moved;
    }
    CommandList topList() { return lists().items("topToolbarItems", "Large"); }
    CommandList bottomList() { return lists().items("bottomToolbarItems", "Large"); }

    // Shared with the driver's screen stack, and kept here so that the helpers can reach sections
    // and cells after open() has returned.
    std::shared_ptr<ListConfigurationViewController> m_screen;
};

// Checks applyLimit by itself, without a screen: commands are dropped from the end, stepping over
// those equal to the spared one, until the list fits.
TEST(ListConfigurationLimit, KeepsTheSparedCommandAndDropsFromTheEnd)
{
    // One row of the table: the limit, the list before, the command to keep and the list after.
    struct Case {
        std::optional<std::int64_t> limit;
        CommandList list;
        T spared;
        CommandList expected;
    };
    // With limit 3, back, forward, reload, homepage is one too long; homepage is spared, so reload
    // goes. When homepage stands first, the last command, again reload, goes. No limit changes
    // nothing. With limit 2 and homepage twice, back is the only command that may go, so both
    // copies stay. A list already within its limit is left alone, and the spared command is not
    // added to it.
    for (auto& [limit, list, spared, expected] : std::vector<Case> {
             { 3, { T::back, T::forward, T::reload, T::homepage }, T::homepage, { T::back, T::forward, T::homepage } },
             { 3, { T::homepage, T::back, T::forward, T::reload }, T::homepage, { T::homepage, T::back, T::forward } },
             { std::nullopt, { T::back, T::forward, T::reload, T::homepage }, T::homepage, { T::back, T::forward, T::reload, T::homepage } },
             { 2, { T::homepage, T::back, T::homepage }, T::homepage, { T::homepage, T::homepage } },
             { 1, { T::back }, T::homepage, { T::back } },
         }) {
        // The list is shortened in place, so it is the case's own list that is compared
        // afterwards.
        applyLimit(limit, spared, list);
        EXPECT_EQ(list, expected);
    }
}

// Two stored lists of different lengths let the sections be told apart by their rows, and both
// have a row or a header to inspect.
TEST_F(ListConfiguration, ReceiversFollowTheSettingsSectionsAndOfferTheirTargets)
{
    writeToolbarPanel();
    lists().setItems({ T::back, T::forward }, "topToolbarItems", "Large");
    lists().setItems({ T::reload }, "bottomToolbarItems", "Large");
    auto& screen = open("Toolbars");
    EXPECT_EQ(screen.title(), "Toolbars");
    // The settings section takes index 0, so the first receiver is section 1. Receiver keys count
    // from zero without that section: key 1 belongs to the bottom list in section 2.
    EXPECT_EQ(screen.rootFolderSection(), 1);
    ASSERT_EQ(screen.receiverKeys().size(), 2u);
    EXPECT_EQ(screen.receiverKeys()[1].folder, "Large");
    // The table has to be in editing mode for its rows to be draggable.
    EXPECT_TRUE(screen.tableView().isEditing());

    // A row of the top list moves to the bottom list or leaves its own.
    EXPECT_EQ(targets(1, 0), (std::vector<std::pair<std::string, int>> { { "MoveTo#", 2 }, { "RemoveFrom#", -1 } }));
    // A row of the palette is added to either list.
    EXPECT_EQ(targets(3, 0), (std::vector<std::pair<std::string, int>> { { "AddTo#", 1 }, { "AddTo#", 2 } }));
    // Receivers and the palette have header views, with an add button only on the receivers.
    auto& sections = screen.sections();
    // Stops the test here if a header is missing, since the checks below dereference both.
    ASSERT_TRUE(sections[1].headerView && sections[3].headerView);
    EXPECT_FALSE(sections[0].headerView);
    // The header's own tag is its section number, while the tags of its subviews name their parts.
    // The two must not be mixed: 1 is here a section and, on the label below, the title.
    EXPECT_EQ(sections[1].headerView->tag(), 1);
    EXPECT_TRUE(dynamic_cast<platform::Button*>(listConfigurationHeaderPart(*sections[1].headerView, 2)));
    EXPECT_FALSE(listConfigurationHeaderPart(*sections[3].headerView, 2));
    auto* title = dynamic_cast<platform::Label*>(listConfigurationHeaderPart(*sections[2].headerView, 1));
    ASSERT_TRUE(title);
    // The panel says "Bottom"; the header shows it in capitals.
    EXPECT_EQ(title->text(), "BOTTOM");
}

// The bottom list starts full, with three commands under a limit of three, so any command that
// comes in from outside must push another out. The steps build on each other, each starting from
// the lists the previous one left.
TEST_F(ListConfiguration, DragsMoveCommandsUnderTheDestinationsLimit)
{
    writeToolbarPanel(3);
    lists().setItems({ T::back, T::forward }, "topToolbarItems", "Large");
    lists().setItems({ T::reload, T::stop, T::homepage }, "bottomToolbarItems", "Large");
    // Read before the first drag, to compare with the palette after commands have been copied out
    // of it.
    auto palette = lists().availableItems("toolbarIcons");
    open("Toolbars");

    // Within one list the limit never applies.
    ASSERT_TRUE(drag({ 2, 0 }, { 2, 2 }));
    // Reload goes from row 0 to row 2 and the other two move up. The count stays at three, so
    // nothing is dropped.
    EXPECT_EQ(bottomList(), (CommandList { T::stop, T::homepage, T::reload }));
    // Into a full list: the command goes in and the last other command goes.
    ASSERT_TRUE(drag({ 1, 0 }, { 2, 0 }));
    EXPECT_EQ(topList(), CommandList { T::forward });
    // Back goes in at row 0, making back, stop, homepage, reload. That is one over the limit, back
    // is spared, and reload is dropped from the end. It does not return to the top list, which
    // holds only forward.
    EXPECT_EQ(bottomList(), (CommandList { T::back, T::stop, T::homepage }));
    // From the palette a copy goes in; the palette stays as it is.
    ASSERT_TRUE(drag({ 3, 0 }, { 1, 1 }));
    // The copy lands in row 1, after forward, which is where it was dropped.
    EXPECT_EQ(topList(), (CommandList { T::forward, palette.front() }));
    EXPECT_EQ(lists().availableItems("toolbarIcons"), palette);
    // Back to the palette takes it out of its list.
    ASSERT_TRUE(drag({ 1, 0 }, { 3, 0 }));
    EXPECT_EQ(topList(), CommandList { palette.front() });

    // Never from the palette into the palette or a settings section.
    EXPECT_NE(drag({ 3, 0 }, { 3, 2 }), std::optional(platform::IndexPath { 3, 2 }));
    // Comparing with the requested path accepts both ways of refusing: no move at all, or the row
    // landing somewhere else.
    EXPECT_NE(drag({ 3, 0 }, { 0, 0 }), std::optional(platform::IndexPath { 0, 0 }));
    EXPECT_EQ(lists().availableItems("toolbarIcons"), palette);
}

// Follows one command through the menus: from the top list to the bottom one, out of it, and then
// the bottom list is emptied and filled again.
TEST_F(ListConfiguration, MoreButtonsSendRowsAndAnEmptiedListKeepsItsSection)
{
    writeToolbarPanel();
    lists().setItems({ T::back }, "topToolbarItems", "Large");
    lists().setItems({ T::reload }, "bottomToolbarItems", "Large");
    open("Toolbars");
    // Target 0 of a top row is the bottom list, so back leaves the top list empty and is appended
    // after reload.
    send(1, 0, 0);
    EXPECT_EQ(topList(), CommandList {});
    EXPECT_EQ(bottomList(), (CommandList { T::reload, T::back }));
    // Back is now row 1 of the bottom list, and target 1 of that row removes it.
    send(2, 1, 1);
    EXPECT_EQ(bottomList(), CommandList { T::reload });
    send(2, 0, 1);
    EXPECT_EQ(bottomList(), CommandList {});
    // The section stays with its header but without rows. If it vanished, the palette would move
    // to index 2 and there would be no place left to add a command to the empty list.
    EXPECT_TRUE(m_screen->sections()[2].cells.empty());
    EXPECT_TRUE(m_screen->sections()[2].headerView);
    // Adding from the palette appends.
    send(3, 0, 1);
    // Target 1 of a palette row is the bottom list; its first command is a copy of the palette's
    // first.
    EXPECT_EQ(bottomList(), CommandList { lists().availableItems("toolbarIcons").front() });
}

// Uses the action menu, whose folder "" is the root list and whose other folders are groups. With
// the Sharing group left out, Other becomes section 1 although it was written third.
TEST_F(ListConfiguration, SubmenusGoOnlyToTheRootMenu)
{
    // A group whose submenu the user may not use is left out: this user may not share.
    writePanel("Menus", platform::Array { listConfigurationCommandSection("actionMenu", true, "Root"),
                            listConfigurationCommandSection("actionMenu", true, "Sharing", "Sharing"),
                            listConfigurationCommandSection("actionMenu", true, "Other", "Other"),
                            listConfigurationCommandSection("actionMenu", false, "Available") });
    // Picks ordinary commands from the palette instead of naming them. Submenus and separators are
    // skipped, so the last drag shows the rule for plain rows only.
    CommandList plain;
    for (auto command : lists().availableItems("actionMenu")) {
        if (!command.isSubmenu() && command != T::separator)
            plain.push_back(command);
    }
    // One plain command is needed for the root list and a different one for the group.
    ASSERT_GE(plain.size(), 2u);
    lists().setItems({ T::otherMenu, plain[0] }, "actionMenu", "");
    lists().setItems({ plain[1] }, "actionMenu", "Other");
    // Confirms the starting point in the settings, so that the unchanged group after the refused
    // drag means something.
    ASSERT_EQ(lists().items("actionMenu", "Other"), CommandList { plain[1] });
    auto& screen = open("Menus");
    EXPECT_EQ(screen.rootFolderSection(), 0);
    ASSERT_EQ(screen.receiverKeys().size(), 2u);
    EXPECT_EQ(screen.receiverKeys()[1].folder, "Other");
    EXPECT_EQ(commandRow(0, 0).label()->text(), "SubMenu: " + T(T::otherMenu).listTitle());
    // The submenu of the root list can only leave it.
    EXPECT_EQ(targets(0, 0), (std::vector<std::pair<std::string, int>> { { "RemoveFrom#", -1 } }));
    // The submenu command is refused by a group, even the one it stands for, and the group's list
    // keeps its single command.
    EXPECT_NE(drag({ 0, 0 }, { 1, 0 }), std::optional(platform::IndexPath { 1, 0 }));
    EXPECT_EQ(lists().items("actionMenu", "Other"), CommandList { plain[1] });
    // Other rows move freely.
    ASSERT_TRUE(drag({ 0, 1 }, { 1, 0 }));
    // The plain command goes in at row 0, before the one that was there.
    EXPECT_EQ(lists().items("actionMenu", "Other"), (CommandList { plain[0], plain[1] }));
    // The submenu command stays behind in the root list.
    EXPECT_EQ(lists().items("actionMenu", ""), CommandList { T::otherMenu });
}

// Both lists are first given contents of their own, so that a restore reaching only the root list
// would leave homepage in the Photo group and fail.
TEST_F(ListConfiguration, RestoringPutsEveryListBackToItsFactoryList)
{
    writePanel("Menus", platform::Array { listConfigurationCommandSection("actionMenu", true, "Root"),
                            listConfigurationCommandSection("actionMenu", true, "Photo", "Photo"),
                            listConfigurationCommandSection("actionMenu", false, "Available") });
    lists().setItems({ T::reload }, "actionMenu", "");
    lists().setItems({ T::homepage }, "actionMenu", "Photo");
    auto& screen = open("Menus");
    auto& restore = *screen.navigationItem().rightBarButtonItems().front();
    // Makes sure the first button on the right is the one that restores the lists before it is
    // tapped.
    EXPECT_EQ(restore.actionName(), "defaultsAction:");
    restore.tap();
    m_driver->settle();
    auto* menu = dynamic_cast<PopupMenuController*>(m_driver->presented());
    ASSERT_TRUE(menu);
    // The button only opens a menu; the lists are restored once its first row is chosen.
    menu->tableView().userTapRow({ 0, 0 });
    m_driver->settle();

    // Resets the root list directly to learn its factory contents. This overwrites what the screen
    // stored, so the root list is judged by the screen's rows below; the Photo list is not touched
    // here and can still be read from the settings.
    lists().resetItemsToDefault("actionMenu", "");
    auto factory = lists().items("actionMenu", "");
    EXPECT_FALSE(factory.empty());
    EXPECT_EQ(m_screen->sections()[0].cells.size(), factory.size());
    // The action menu has no factory photo group.
    EXPECT_EQ(lists().items("actionMenu", "Photo"), CommandList {});
}

// One command under a limit of three leaves room for exactly the two that are chosen, so nothing
// is dropped.
TEST_F(ListConfiguration, TheHeaderButtonAppendsTheChosenCommands)
{
    writeToolbarPanel(3);
    lists().setItems({ T::back }, "bottomToolbarItems", "Large");
    auto palette = lists().availableItems("toolbarIcons");
    // The test uses palette rows 1 and 2, so at least three commands must exist.
    ASSERT_GE(palette.size(), 3u);
    open("Toolbars");
    auto* add = dynamic_cast<platform::Button*>(listConfigurationHeaderPart(*m_screen->sections()[2].headerView, 2));
    ASSERT_TRUE(add);
    add->tap();
    m_driver->settle();
    auto* menu = dynamic_cast<MultiPopupController*>(m_driver->presented());
    ASSERT_TRUE(menu);
    // The menu offers the whole palette, and row n is taken to be palette command n.
    EXPECT_EQ(menu->items().size(), palette.size());
    // Row 2 is tapped before row 1 on purpose: a result in palette order instead of tapping order
    // would fail.
    menu->tableView().userTapRow({ 0, 2 });
    menu->tableView().userTapRow({ 0, 1 });
    menu->dismiss(false);
    m_driver->settle();
    // Each one appended under the limit, in the order chosen.
    EXPECT_EQ(bottomList(), (CommandList { T::back, palette[2], palette[1] }));
}

// The top list holds neither a match nor the searched command, so it would lose its rows if the
// search reached the receivers.
TEST_F(ListConfiguration, SearchFiltersOnlyThePalette)
{
    writeToolbarPanel();
    lists().setItems({ T::back, T::forward }, "topToolbarItems", "Large");
    open("Toolbars");
    auto palette = lists().availableItems("toolbarIcons");
    m_driver->search(T(T::reload).listTitle());
    auto& shown = m_screen->displayedSections();
    (void)shown;
    EXPECT_EQ(m_screen->cellsOfSection(1).size(), 2u);
    auto paletteRows = m_screen->cellsOfSection(3).size();
    // Other titles may contain the searched text too, so the test asks only for at least one row
    // and fewer than the full palette.
    EXPECT_GE(paletteRows, 1u);
    EXPECT_LT(paletteRows, palette.size());
}

// Goes through a real settings screen: the row names the controller and its panel, and the editor
// must take over both that panel and the session of the screen it was opened from.
TEST_F(ListConfiguration, SettingsRowsOpenTheEditorOnTheirPanel)
{
    writeToolbarPanel();
    // Done before the row is tapped, because the row knows the editor only by its name.
    ListConfigurationViewController::registerSettingsScreen();
    writePanel("Settings", platform::Array { section(platform::Array { row({ { "controller", "ListConfigurationViewController" },
                                                 { "defaultPanel", "Toolbars" }, { "title", "Toolbars" } }) }) });
    auto& settingsScreen = show(std::make_shared<CollectionViewController>(
        &*m_user, std::string("scene"), std::nullopt, std::string("Settings"), std::nullopt, nullptr, nullptr));
    (void)settingsScreen;
    m_driver->tapRow("Toolbars");
    auto* editor = top<ListConfigurationViewController>();
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->panelId(), "Toolbars");
    EXPECT_EQ(editor->sessionId(), "scene");
}

// Puts a condition the test's user does not meet on the top list, then checks that the sections
// after it move up.
TEST_F(ListConfiguration, SectionsWhoseConditionFailsAreLeftOut)
{
    auto conditional = listConfigurationCommandSection("topToolbarItems", true, "Top", "Large");
    conditional.insert_or_assign("required", "userIsAdmin");
    writePanel("Toolbars", platform::Array { listConfigurationSettingsSection(), conditional,
                               listConfigurationCommandSection("bottomToolbarItems", true, "Bottom", "Large"),
                               listConfigurationCommandSection("toolbarIcons", false, "Available") });
    auto& screen = open("Toolbars");
    // Of the four sections written three remain, so the bottom list takes index 1 and becomes the
    // only receiver.
    EXPECT_EQ(screen.panelSections().size(), 3u);
    EXPECT_EQ(screen.rootFolderSection(), 1);
    ASSERT_EQ(screen.receiverKeys().size(), 1u);
    EXPECT_EQ(screen.receiverKeys()[0].key, "bottomToolbarItems");

    // A missing or malformed panel shows nothing.
    writePanel("Broken", platform::Array { platform::Value("no section") });
    // The panel's single entry is a string where a section dictionary belongs; the screen must
    // open empty and not fail.
    auto& broken = open("Broken");
    EXPECT_TRUE(broken.sections().empty());
}

} // namespace

} // namespace vu::test
