// The list-screen base driven through a sample screen: building, placeholders, keyboard walks,
// editing, search with its stored and displayed positions, drops, the scroll stack and the
// interface language.

#include "SampleListScreen.h"

#include "foundation/locale/LocaleManager.h"
#include "foundation/storage/StorageManager.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/runloop/ManualClock.h"
#include "platform/runloop/WorkerPool.h"
#include "platform/ui/Button.h"
#include "platform/ui/ItemProvider.h"
#include "platform/ui/KeyCommand.h"
#include "platform/ui/Menu.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TypeIdentifier.h"
#include "support/SourcePaths.h"
#include "support/TemporaryFolder.h"
#include "support/ui/ScreenDriver.h"
#include "users/Settings.h"
#include "users/User.h"

#include <gtest/gtest.h>

namespace vu::test {
namespace {

using namespace std::chrono_literals;
using platform::IndexPath;
using Section = SampleListScreen::Section;

// Puts the sample screen into a navigation stack with its own user, storage folders and
// hand-driven clock. A test sets up `m_screen` as far as it needs, then calls `show`, and
// afterwards works through the driver; `m_driver` and `m_navigation` are empty before that call.
class ListScreen : public ::testing::Test {
protected:
    ListScreen()
    {
        // The shared storage is pointed at the temporary folder before the user is made. That
        // order is why `m_user` is optional: a plain member would be built before this body runs.
        StorageManager::resetShared({ .documents = m_root / "Documents", .temporary = m_root / "tmp" });
        m_user.emplace("u1", true, UserType::custom, "Ann");
    }

    // Shows the screen inside a navigation stack and returns its driver.
    ScreenDriver& show(std::vector<Section> content)
    {
        // Content and user are in place before the navigation controller and the driver exist, so
        // the first build of the sections already finds both.
        m_screen->content = std::move(content);
        m_screen->setUser(&*m_user);
        m_navigation = std::make_shared<platform::NavigationController>(m_screen);
        m_driver.emplace(m_navigation);
        return *m_driver;
    }
    platform::TableView& table() { return m_screen->tableView(); }
    std::vector<std::string> rows() { return m_driver->visibleRowTexts(); }
    bool press(std::string_view key, platform::KeyModifierFlags modifiers = 0) { return m_driver->pressKey(key, modifiers); }
    std::optional<IndexPath> highlight() { return m_screen->selectedIndexPath(); }

    TemporaryFolder m_root;
    // Timers advance only when a test moves this clock, which makes the tick counts below exact.
    platform::ManualClock m_clock;
    // Declared before the screen, which holds a plain pointer to the user. Members are destroyed
    // in reverse order, so the user outlives the fixture's hold on the screen.
    std::optional<User> m_user;
    std::shared_ptr<SampleListScreen> m_screen = std::make_shared<SampleListScreen>();
    std::shared_ptr<platform::NavigationController> m_navigation;
    std::optional<ScreenDriver> m_driver;
};

// MARK: Building

TEST_F(ListScreen, SectionsAreBuiltFromTheHookAndRebuiltOnEveryAppearance)
{
    show({ { "Fruit", { "Apple", "Pear" } }, { std::nullopt, { "Leek" } } });
    EXPECT_EQ(rows(), (std::vector<std::string> { "Apple", "Pear", "Leek" }));
    // The section without a header appears in the driver's list as an empty text, so the positions
    // still match the sections.
    EXPECT_EQ(m_driver->sectionHeaders(), (std::vector<std::string> { "Fruit", "" }));
    // Held here, as the rebuild lets go of the old cells.
    auto first = std::dynamic_pointer_cast<TextCell>(m_screen->sections()[0].cells[0]);
    ASSERT_TRUE(first);
    m_screen->reloadSections();
    EXPECT_EQ(first->releases, 1) << "a rebuild releases the old cells' handlers";
    // The comparison means something because `first` is still alive: a new cell cannot have been
    // placed at its address.
    EXPECT_NE(m_screen->sections()[0].cells[0], first);
}

TEST_F(ListScreen, AddingSectionsAndCellsFollowsTheirRules)
{
    show({});
    SampleListScreen& screen = *m_screen;
    auto view = std::make_shared<platform::View>();
    int section = screen.addSection("Title", view);
    EXPECT_FALSE(screen.sections()[section].header) << "a header view wins over the title";
    // The index lies past the end. The cells get one new section at the end and the gap is not
    // filled, so there are two sections and not three.
    screen.addCells({ std::make_shared<TextCell>("A") }, section + 2);
    EXPECT_EQ(screen.sections().size(), 2u);
    // The given section is 1, but section 0 has no rows yet, so neither entry joins an existing
    // section. They become sections 2 and 3, and the index of the last one is returned.
    int last = screen.addSections({ { "Second", nullptr, std::nullopt, { std::make_shared<TextCell>("B") } },
                                       { std::nullopt, nullptr, std::nullopt, { std::make_shared<TextCell>("C") } } },
        1);
    ASSERT_EQ(screen.sections().size(), 4u) << "with an empty first section every entry gets a section";
    EXPECT_EQ(last, 3);
    EXPECT_EQ(screen.sections()[2].header, "Second");
    EXPECT_EQ(screen.sections()[3].headerSize, 8);
    screen.tableView().reloadData();
    EXPECT_EQ(screen.heightForFooter(screen.tableView(), 2), 8) << "the section above an untitled one gets an 8-point footer";
    // Giving section 0 a row switches the rule for the next call. "E" then joins section 1 beside
    // "A", the entry's header and footer are discarded and 1 is returned.
    screen.addCell(std::make_shared<TextCell>("D"), 0);
    last = screen.addSections({ { "Dropped", nullptr, "Dropped too", { std::make_shared<TextCell>("E") } } }, 1);
    EXPECT_EQ(last, 1);
    EXPECT_EQ(screen.sections().size(), 4u) << "the first entry joins the given section once section 0 has rows";
    EXPECT_EQ(screen.sections()[1].cells.size(), 2u);
    EXPECT_FALSE(screen.sections()[1].footer);

    // A position outside the sections yields an empty cell rather than null, and asking for it
    // adds no section.
    auto empty = screen.cellAt({ 7, 3 });
    ASSERT_TRUE(empty);
    EXPECT_EQ(screen.sections().size(), 4u);
}

TEST_F(ListScreen, SeparatorRowsAreThinCannotBeTappedAndDrawTheLineAboveFullWidth)
{
    show({ { std::nullopt, { "Above", "-", "Below" }, std::nullopt, false, true } });
    EXPECT_EQ(m_screen->heightForRow(table(), { 0, 1 }), 1);
    EXPECT_EQ(table().cellForRow({ 0, 0 })->separatorInset(), platform::EdgeInsets {});
    // The tap on the thin row must neither reach the cell nor leave the row selected in the table.
    table().userTapRow({ 0, 1 });
    EXPECT_EQ(dynamic_cast<LineCell*>(table().cellForRow({ 0, 1 }))->selections, 0);
    EXPECT_FALSE(table().indexPathForSelectedRow());
    m_driver->tapRow("Below");
    // The recorded value is the editing state passed along with the tap, false here because the
    // list is not being edited.
    EXPECT_EQ(dynamic_cast<TextCell*>(table().cellForRow({ 0, 2 }))->selections, std::vector<bool> { false });
}

// MARK: Placeholders

TEST_F(ListScreen, PlaceholdersAreMadeOnePerTickAndTheTimerEnds)
{
    Section lazy { std::nullopt, { "One", "Two", "Three" } };
    lazy.lazy = true;
    auto& driver = show({ lazy });
    (void)driver;
    // The first cell is made at once, the visible ones when shown, the rest by the timer.
    EXPECT_TRUE(m_screen->sections()[0].cells[0]);
    EXPECT_TRUE(m_screen->hasPlaceholderTimer());
    // At one tick per 10 ms this allows five ticks, more than the three rows need, so the timer
    // must have stopped by itself.
    m_clock.advance(50ms);
    EXPECT_FALSE(m_screen->hasPlaceholderTimer());
    for (auto& cell : m_screen->sections()[0].cells)
        EXPECT_TRUE(cell);
    EXPECT_EQ(m_screen->lazyCellsMade, 3) << "a cell made on display is stepped over by the timer";

    auto before = m_screen->sections().size();
    // Asking for no cells must create neither a section nor a timer that would have nothing to do.
    m_screen->addLazyCells(0, 0);
    EXPECT_EQ(m_screen->sections().size(), before);
    EXPECT_FALSE(m_screen->hasPlaceholderTimer());
}

TEST_F(ListScreen, AHundredThousandPlaceholdersCostOnlyTheVisibleCells)
{
    Section lazy { std::nullopt, std::vector<std::string>(100000, "Row") };
    lazy.lazy = true;
    show({ lazy });
    EXPECT_LT(m_screen->lazyCellsMade, 40);
    // Ten ticks add at most ten cells, which fits between the two bounds of 40 and 60. Building
    // the rows eagerly would overshoot both by far.
    m_clock.advance(100ms);
    EXPECT_LT(m_screen->lazyCellsMade, 60) << "one cell per 10 ms tick";
}

// MARK: Keyboard

TEST_F(ListScreen, ArrowKeysWalkOverEmptySectionsAndThinRows)
{
    // Sections 0 and 2 are empty and row 1 of section 1 is a separator, so the walk meets both
    // kinds of gap, downwards and on the way back.
    show({ { std::nullopt, {} }, { std::nullopt, { "A", "-", "B" } }, { std::nullopt, {} }, { std::nullopt, { "C" } } });
    // Key presses are meant for the first responder, so the screen has to take that role before
    // the first one.
    ASSERT_TRUE(m_screen->becomeFirstResponder());
    press(platform::kKeyInputDownArrow);
    EXPECT_EQ(highlight(), (IndexPath { 1, 0 }));
    EXPECT_EQ(table().cellForRow({ 1, 0 })->backgroundColor(), platform::Color::systemGray5());
    press(platform::kKeyInputDownArrow);
    EXPECT_EQ(highlight(), (IndexPath { 1, 2 })) << "a 1-point row is stepped over";
    press(platform::kKeyInputDownArrow);
    EXPECT_EQ(highlight(), (IndexPath { 3, 0 }));
    // There is no row after the last one; the highlight stays where it is and does not wrap round
    // to the top.
    press(platform::kKeyInputDownArrow);
    EXPECT_EQ(highlight(), (IndexPath { 3, 0 }));
    EXPECT_EQ(table().cellForRow({ 1, 0 })->backgroundColor(), platform::Color::systemBackground());
    press(platform::kKeyInputUpArrow);
    EXPECT_EQ(highlight(), (IndexPath { 1, 2 }));

    // Return selects the highlighted row just as a tap would, so the cell records one selection.
    press("\r");
    EXPECT_EQ(dynamic_cast<TextCell*>(table().cellForRow({ 1, 2 }))->selections.size(), 1u);
}

TEST_F(ListScreen, UpOnAFreshScreenHighlightsTheLastRowAndAnEmptyScreenIgnoresKeys)
{
    show({ { std::nullopt, { "A", "B" } } });
    ASSERT_TRUE(m_screen->becomeFirstResponder());
    // With nothing highlighted, Up starts from the end of the list, as Down starts from its
    // beginning.
    press(platform::kKeyInputUpArrow);
    EXPECT_EQ(highlight(), (IndexPath { 0, 1 }));

    // A section without rows is the hard case here: a section exists, but no position in it is
    // valid. None of the three keys below may highlight anything or fail.
    m_screen->content = { { std::nullopt, {} } };
    m_screen->reloadSections();
    EXPECT_FALSE(highlight()) << "the highlighted row is gone";
    press(platform::kKeyInputDownArrow);
    press(platform::kKeyInputUpArrow);
    press("\n");
    EXPECT_FALSE(highlight());
}

TEST_F(ListScreen, EscapeAndCommandWPopAPushedScreenOnly)
{
    show({ { std::nullopt, { "A" } } });
    auto pushed = std::make_shared<SampleListScreen>();
    pushed->content = { { std::nullopt, { "Inner" } } };
    m_navigation->pushViewController(pushed, false);
    m_driver->settle();
    // The pushed screen, and not the one below it, has to receive the key. Command-W then takes it
    // off the stack and leaves the root on top.
    ASSERT_TRUE(pushed->becomeFirstResponder());
    press("w", platform::kKeyModifierCommand);
    EXPECT_EQ(m_navigation->topViewController(), m_screen.get());
}

TEST_F(ListScreen, TheMenuBarLosesItsFindSelectionCommandsWhileAListIsShown)
{
    show({ { std::nullopt, { "A" } } });
    auto command = [](std::string title, std::string action) {
        return platform::KeyCommand::make("", 0, std::move(title), std::move(action), {});
    };
    // `copy` is held so that the check below can compare pointers: a command that is not removed
    // stays the same object.
    auto copy = command("Copy", "copy:");
    auto find = platform::Menu::make("Find", { command("Find", "find:"), command("Use Selection", "findSelectedText:") }, "find");
    // Both "Find Selection" and "Again" have actions that begin alike when case is ignored, but
    // only the first is taken out, leaving three of four entries. The nested Find menu loses one
    // of its two commands in the same way.
    auto edit = platform::Menu::make("Edit", { copy, find, command("Find Selection", "FINDSELECTED:"), command("Again", "findSelectedAgain:") }, "edit");
    platform::MenuBuilder builder(platform::Menu::make("", { edit }, "root"));
    m_screen->buildMenu(builder);
    // Each edited menu is replaced by an inline one of its remaining commands.
    auto* edited = dynamic_cast<platform::Menu*>(builder.root()->children().at(0).get());
    ASSERT_NE(edited, nullptr);
    ASSERT_EQ(edited->children().size(), 3u) << "one command per menu, matched without regard to case";
    EXPECT_EQ(edited->children()[0], copy);
    auto* findMenu = dynamic_cast<platform::Menu*>(edited->children()[1].get());
    ASSERT_NE(findMenu, nullptr);
    EXPECT_EQ(findMenu->children().size(), 1u);
}

// MARK: Editing

TEST_F(ListScreen, TheEditButtonFollowsTheCellsThatCanBeDeleted)
{
    Section deletable { std::nullopt, { "A", "B" } };
    deletable.deletable = true;
    show({ deletable });
    auto& right = m_screen->navigationItem().rightBarButtonItems();
    ASSERT_EQ(right.size(), 1u);
    EXPECT_EQ(right[0]->title(), "Edit");
    // The button doubles as the indicator of the mode, so its title has to change together with
    // the editing state.
    m_screen->setEditing(true, false);
    EXPECT_EQ(m_screen->navigationItem().rightBarButtonItems()[0]->title(), "Done");

    // Only the stored content changes here. The rebuild has to notice that nothing can be deleted
    // any more and both leave edit mode and remove the button, or the user would be stuck in a
    // mode without a way out.
    m_screen->content[0].deletable = false;
    m_screen->reloadSections();
    EXPECT_FALSE(m_screen->isEditing()) << "without deletable rows the screen leaves edit mode";
    EXPECT_TRUE(m_screen->navigationItem().rightBarButtonItems().empty());
}

TEST_F(ListScreen, ATapTellsTheRowWhetherItsListIsBeingEdited)
{
    Section rows { std::nullopt, { "A" } };
    rows.deletable = true;
    // Allows taps to select rows in edit mode, which the second and third tap depend on.
    m_screen->setCanSelectCellsDuringEditing(true);
    show({ rows });
    std::vector<bool> flags;
    auto tap = [&] {
        table().userTapRow({ 0, 0 });
        auto& selections = dynamic_cast<TextCell&>(*m_screen->cellAt({ 0, 0 })).selections;
        // Takes the state the cell recorded last and clears the record, so each tap is judged
        // alone. A tap that reached no cell would also count as false.
        flags.push_back(!selections.empty() && selections.back());
        selections.clear();
    };
    tap();
    m_screen->setEditing(true, false);
    tap();
    // Editing without the edit button is no editing the row should know of.
    m_screen->setShowsEditButton(false);
    tap();
    EXPECT_EQ(flags, (std::vector<bool> { false, true, false }));
}

TEST_F(ListScreen, ADeleteRunsTheHandlerAtOnceOrAfterTheConfirmation)
{
    Section deletable { std::nullopt, { "A", "B", "C" } };
    deletable.deletable = true;
    show({ deletable });
    // No confirmation is asked for yet, so the handler runs within the call and the row is gone
    // without settling the driver.
    EXPECT_TRUE(table().userDeleteRow({ 0, 1 }));
    EXPECT_EQ(m_screen->deleted, std::vector<std::string> { "B" });
    EXPECT_EQ(rows(), (std::vector<std::string> { "A", "C" }));

    m_screen->confirmDeletes = true;
    // With both the screen's flag and the user's setting on, a delete waits for the alert. Cancel
    // must leave the rows and the list of deletions as they were, and only OK runs the handler.
    m_user->settings().setValue(true, "requiresDeletePrompt");
    table().userDeleteRow({ 0, 0 });
    m_driver->settle();
    ASSERT_TRUE(m_driver->alert());
    m_driver->chooseAlertAction("Cancel");
    EXPECT_EQ(rows(), (std::vector<std::string> { "A", "C" }));
    table().userDeleteRow({ 0, 0 });
    m_driver->settle();
    m_driver->chooseAlertAction("OK");
    EXPECT_EQ(rows(), (std::vector<std::string> { "C" }));
    EXPECT_EQ(m_screen->deleted, (std::vector<std::string> { "B", "A" }));
}

TEST_F(ListScreen, SectionOnlyRowsMoveOnlyInsideTheirSection)
{
    // The third field says how rows may move: this section keeps its rows to itself, while the
    // second allows moves with "yes".
    Section first { std::nullopt, { "A", "B", "C" }, std::string(kMovableSectionOnly) };
    Section second { std::nullopt, { "D" }, std::string("yes") };
    show({ first, second });
    m_screen->setEditing(true, false);
    // The returned position is where the row ends up. The target in section 1 is refused and the
    // row falls back to where it came from, whereas a move to row 2 of its own section is granted.
    EXPECT_EQ(table().userMoveRow({ 0, 0 }, { 1, 0 }), (IndexPath { 0, 0 }));
    EXPECT_EQ(table().userMoveRow({ 0, 0 }, { 0, 2 }), (IndexPath { 0, 2 }));
    EXPECT_EQ(m_screen->moves.back(), (std::pair<IndexPath, IndexPath> { { 0, 0 }, { 0, 2 } }));
    // The rebuild reads the stored content again, so the new order proves that the move changed
    // the data and not just the table's display.
    m_screen->reloadSections();
    EXPECT_EQ(rows(), (std::vector<std::string> { "B", "C", "A", "D" }));
}

TEST_F(ListScreen, MultipleSelectionPutsAButtonOnEveryRowWhileEditing)
{
    Section deletable { std::nullopt, { "A", "B", "C" } };
    deletable.deletable = true;
    show({ deletable });
    // Set after the screen is shown but before editing begins, as it is the change to edit mode
    // that puts the buttons on the rows.
    m_screen->multiSelect = true;
    m_screen->setEditing(true, false);
    m_driver->settle();
    auto button = [&](int row) {
        // The selection button is found by view tag 1000 in the row's content view.
        return dynamic_cast<platform::Button*>(table().cellForRow({ 0, row })->contentView().viewWithTag(1000));
    };
    ASSERT_TRUE(button(0));
    EXPECT_FALSE(button(0)->isSelected());
    m_driver->tap(*button(1));
    EXPECT_EQ(m_screen->selections.back(), (std::vector<IndexPath> { { 0, 1 } }));

    auto& left = m_screen->navigationItem().leftBarButtonItems();
    ASSERT_FALSE(left.empty());
    // The left bar button opens a menu whose first row selects all.
    left[0]->tap();
    m_driver->settle();
    auto* menu = dynamic_cast<platform::TableViewController*>(&m_driver->currentScreen());
    ASSERT_TRUE(menu);
    // Counted before the choice, so that one report for all three rows can be told from one report
    // per row.
    auto reports = m_screen->selections.size();
    menu->tableView().userTapRow({ 0, 0 });
    m_driver->settle();
    EXPECT_EQ(m_screen->selections.size(), reports + 1) << "select all reports once";
    EXPECT_EQ(m_screen->selections.back()->size(), 3u);

    m_screen->reloadSections();
    EXPECT_EQ(m_screen->selectedIndexPaths()->size(), 3u) << "a rebuild keeps the selection";
    m_screen->setEditing(false, false);
    // Outside edit mode there is no selection at all, which is something other than an empty one.
    EXPECT_FALSE(m_screen->selectedIndexPaths());
    EXPECT_FALSE(table().cellForRow({ 0, 0 })->contentView().viewWithTag(1001));
}

// MARK: Search

class ListSearch : public ListScreen {
protected:
    // Search support is switched on before the screen is shown, so the search controller is there
    // when a test asks for it.
    void showSearchable(std::vector<Section> content)
    {
        m_screen->setSupportsSearch(true);
        show(std::move(content));
    }
};

TEST_F(ListSearch, PresentingTheBarListsEveryRowAndTypingFiltersInLowerCase)
{
    showSearchable({ { "Fruit", { "Apple", "Banana", "Cherry" } }, { "Empty", {} }, { "Veg", { "Leek" } } });
    // Opening the bar without typing filters nothing out, but the section without rows disappears
    // together with its header.
    m_screen->searchController()->searchBar().userBeginEditing();
    m_driver->settle();
    EXPECT_EQ(rows(), (std::vector<std::string> { "Apple", "Banana", "Cherry", "Leek" }));
    EXPECT_EQ(m_driver->sectionHeaders(), (std::vector<std::string> { "Fruit", "Veg" }));
    // The typed "AN" is compared in lower case and matches only "Banana". The result names the
    // stored position {0, 1}, although the row is displayed first.
    m_driver->search("AN");
    EXPECT_EQ(rows(), (std::vector<std::string> { "Banana" }));
    EXPECT_EQ(m_screen->searchResultIndexPaths(), (std::vector<IndexPath> { { 0, 1 } }));
    m_driver->cancelSearch();
    EXPECT_EQ(rows().size(), 4u);
    // After cancelling there is no result list, as opposed to an empty one, which would mean a
    // search without matches.
    EXPECT_FALSE(m_screen->searchResultIndexPaths());
}

TEST_F(ListSearch, StoredAndDisplayedPositionsMeetInOneMapping)
{
    DisplayedSections mapping;
    // Displayed section 0 shows the stored rows 1 and 4 of section 0, and displayed section 1
    // shows row 0 of stored section 2.
    mapping.setFilteredSections(std::vector<DisplayedSections::Listed> { { 0, { 1, 4 } }, { 2, { 0 } } });
    // Displayed {0, 1} is the second listed row, stored row 4. Row 2 of that section is past its
    // two entries and has no stored row, unless `clamp` is set, when the position comes back
    // unchanged. Section 5 is not among the listed ones and passes through as it is.
    struct Case {
        IndexPath displayed;
        bool clamp;
        std::optional<IndexPath> stored;
    };
    for (auto [displayed, clamp, stored] : {
             Case { { 0, 1 }, false, IndexPath { 0, 4 } },
             Case { { 1, 0 }, false, IndexPath { 2, 0 } },
             Case { { 0, 2 }, false, std::nullopt },
             Case { { 0, 2 }, true, IndexPath { 0, 2 } },
             Case { { 5, 3 }, false, IndexPath { 5, 3 } },
         })
        EXPECT_EQ(mapping.modelIndexPath(displayed, clamp), stored) << displayed.section << "," << displayed.row;
    EXPECT_EQ(mapping.displayedIndexPath({ 0, 4 }), (IndexPath { 0, 1 }));
    EXPECT_FALSE(mapping.displayedIndexPath({ 0, 2 }));
    // The first displayed row is stored row 1. Its removal shifts the stored rows behind it up by
    // one, so the remaining entry must change from 4 to 3; leaving it at 4 would point one row too
    // far.
    mapping.removeDisplayedRow({ 0, 0 });
    EXPECT_EQ(mapping.filteredSections()->at(0).rows, std::vector<int> { 3 });
}

TEST_F(ListSearch, DeletingWhileSearchingRemovesThatRowAndNothingPastTheList)
{
    Section deletable { std::nullopt, { "Apple", "Banana", "Avocado", "Cherry" } };
    deletable.deletable = true;
    showSearchable({ deletable });
    m_screen->searchController()->searchBar().userBeginEditing();
    // "Cherry" has no "a" and drops out, so three of the four stored rows are displayed.
    m_driver->search("a");
    EXPECT_EQ(rows(), (std::vector<std::string> { "Apple", "Banana", "Avocado" }));
    table().userDeleteRow({ 0, 1 });
    EXPECT_EQ(m_screen->deleted, std::vector<std::string> { "Banana" });
    EXPECT_EQ(rows(), (std::vector<std::string> { "Apple", "Avocado" }));

    // Called directly, since a user could not touch such a row. Two rows are displayed, so row 5
    // maps to nothing and no deletion may follow.
    m_screen->commitEditingStyle(table(), platform::TableViewCellEditingStyle::Delete, { 0, 5 });
    EXPECT_EQ(m_screen->deleted.size(), 1u) << "a row past the list stands for no stored row";
}

TEST_F(ListSearch, AMoveWhileSearchingListsTheRowsAfresh)
{
    Section movable { std::nullopt, { "Apple", "Banana", "Avocado", "Cherry" }, std::string("yes") };
    showSearchable({ movable });
    m_screen->searchController()->searchBar().userBeginEditing();
    m_driver->search("a");
    m_screen->setEditing(true, false);
    // Moving "Avocado" to the front changes the stored order, so the old list of matches no longer
    // fits. The three matches now lie in the stored rows 0, 1 and 2 and are listed in that order.
    table().userMoveRow({ 0, 2 }, { 0, 0 });
    m_driver->settle();
    EXPECT_EQ(m_screen->moves.back(), (std::pair<IndexPath, IndexPath> { { 0, 2 }, { 0, 0 } }));
    EXPECT_EQ(rows(), (std::vector<std::string> { "Avocado", "Apple", "Banana" }));
    EXPECT_EQ(m_screen->searchResultIndexPaths(), (std::vector<IndexPath> { { 0, 0 }, { 0, 1 }, { 0, 2 } }));
}

TEST_F(ListSearch, TheSelectionSurvivesARebuildInDisplayedPositions)
{
    Section deletable { std::nullopt, { "Apple", "Banana", "Avocado" } };
    deletable.deletable = true;
    showSearchable({ deletable });
    m_screen->multiSelect = true;
    m_screen->searchController()->searchBar().userBeginEditing();
    // Only "Avocado" matches, so displayed row 0 and stored row 2 are the same row, and mixing up
    // the two numberings shows at once.
    m_driver->search("av");
    m_screen->setEditing(true, false);
    m_driver->settle();
    // The tap is on displayed row 0, but the selection is kept by stored position, {0, 2}.
    m_driver->tap(*table().cellForRow({ 0, 0 })->contentView().viewWithTag(1000));
    EXPECT_EQ(m_screen->selectedIndexPaths(), (std::vector<IndexPath> { { 0, 2 } }));
    m_screen->reloadSections();
    EXPECT_EQ(m_screen->selectedIndexPaths(), (std::vector<IndexPath> { { 0, 2 } })) << "stored row 2 is displayed row 0";
    // "Apple" is stored row 0, the same number as the displayed position of "Avocado". A rebuild
    // that applied displayed positions to stored cells would mark it by mistake.
    auto* apple = dynamic_cast<platform::Button*>(m_screen->sections()[0].cells[0]->contentView().viewWithTag(1000));
    ASSERT_TRUE(apple);
    EXPECT_FALSE(apple->isSelected()) << "a row the search hides gets no selection";
}

TEST_F(ListSearch, PlaceholdersFoundLaterAreFilteredAgainAtMostOncePerSecond)
{
    Section lazy { std::nullopt, std::vector<std::string>(60, "Filler") };
    // Row 40 is far enough down that it should still be a placeholder when the search text is
    // typed.
    lazy.rows[40] = "Needle";
    lazy.lazy = true;
    showSearchable({ lazy });
    m_screen->searchController()->searchBar().userBeginEditing();
    m_driver->search("needle");
    EXPECT_TRUE(rows().empty()) << "placeholders never match";
    // One second is a hundred ticks, enough to make all 60 cells and to reach the next filtering.
    m_clock.advance(1s);
    m_driver->settle();
    EXPECT_EQ(rows(), std::vector<std::string> { "Needle" });
}

// MARK: Drag and drop

class ListDrops : public ListScreen {
protected:
    void showDroppable(std::vector<Section> content)
    {
        show(std::move(content));
        m_screen->setDragAndDrop(true, true);
        // The count is taken after the screen is shown and set up, so only rebuilds caused by the
        // test itself are counted.
        m_builds = m_screen->builds;
    }
    // Runs the posted work of the drop: loading, writing files on workers, the rebuild.
    void finishDrop()
    {
        // Waits for the workers first and settles afterwards, so that anything they hand back to
        // the run loop is run as well.
        platform::WorkerPool::shared().waitUntilIdle();
        m_driver->settle();
    }
    std::shared_ptr<platform::ItemProvider> fixture(std::string_view name, std::string_view type)
    {
        auto provider = std::make_shared<platform::ItemProvider>();
        // Offers a file from the fixtures folder under a type chosen by the caller, whatever the
        // file really holds. That makes it possible to pass off broken content as a link.
        provider->registerFileRepresentation(std::string(type), fixturesDirectory() / "drops" / name);
        return provider;
    }
    int rebuildsSinceShown() { return m_screen->builds - m_builds; }
    int m_builds { 0 };
};

TEST_F(ListDrops, RowsDroppedOnAFolderMoveInIncreasingOrderThenTheScreenRebuildsOnce)
{
    showDroppable({ { std::nullopt, { "Folder", "A", "B", "C" } } });
    m_screen->folders = { "Folder" };
    m_screen->webURLs = { { "A", "https://a.example/" }, { "C", "https://c.example/" } };
    // The drag starts with "C" and picks up "A" afterwards, but the moves go by increasing row.
    // "A" leaves row 1 first, which shifts "C" from row 3 to 2, so the second call names {0, 2}.
    auto drag = table().userBeginDrag({ 0, 3 });
    ASSERT_TRUE(drag);
    EXPECT_EQ(drag->localContext(), std::string(TableViewController::kLocalDragContext));
    ASSERT_TRUE(table().userAddToDrag(*drag, { 0, 1 }));
    platform::DropSession drop(drag);
    EXPECT_TRUE(table().userDrop(drop, IndexPath { 0, 0 }, platform::DropPosition::Onto));
    finishDrop();
    // The hook removes each row as it goes; each call still names the row it means.
    EXPECT_EQ(m_screen->movesInto,
        (std::vector<std::pair<IndexPath, IndexPath>> { { { 0, 1 }, { 0, 0 } }, { { 0, 2 }, { 0, 0 } } }));
    EXPECT_EQ(rebuildsSinceShown(), 1);
    EXPECT_EQ(rows(), (std::vector<std::string> { "Folder", "B" }));
}

TEST_F(ListDrops, DragsOfferWhatTheRowCarriesAndNothingWhileEditing)
{
    showDroppable({ { std::nullopt, { "Folder", "Page", "Plain" } } });
    m_screen->folders = { "Folder" };
    m_screen->webURLs = { { "Page", "https://example.org/" } };
    auto folder = table().userBeginDrag({ 0, 0 });
    ASSERT_TRUE(folder);
    std::string payload;
    // The folder's payload is its position written as section and row. It is compared straight
    // after this call, so the provider has to answer before returning.
    folder->items()[0].itemProvider->loadDataRepresentation(TableViewController::kFolderType, [&](auto data) {
        payload.assign(data->begin(), data->end());
    });
    EXPECT_EQ(payload, "0,0");
    auto page = table().userBeginDrag({ 0, 1 });
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->items()[0].itemProvider->hasItemConformingTo(platform::kTypeURL));
    // "Plain" is neither a folder nor linked to an address, so it has nothing to offer and no drag
    // begins.
    EXPECT_FALSE(table().userBeginDrag({ 0, 2 }));

    Section movable { std::nullopt, { "Folder" }, std::string("yes") };
    m_screen->content = { movable };
    m_screen->reloadSections();
    m_screen->setEditing(true, false);
    // Asks the delegate directly, reusing the earlier session. The row is a folder and could be
    // dragged otherwise, so the empty answer is due to edit mode.
    EXPECT_FALSE(m_screen->itemsForBeginningDragSession(table(), *page, { 0, 0 }).size());
}

TEST_F(ListDrops, ARowDroppedOnItsOwnPlaceChangesNothing)
{
    showDroppable({ { std::nullopt, { "A", "B" } } });
    m_screen->webURLs = { { "A", "https://a.example/" } };
    // The drop is accepted, yet the row is already where it is dropped. Neither a move nor a
    // rebuild may follow.
    EXPECT_TRUE(m_driver->dragRow("A", "A", platform::DropPosition::Between));
    finishDrop();
    EXPECT_TRUE(m_screen->moves.empty());
    EXPECT_EQ(rebuildsSinceShown(), 0);
}

TEST_F(ListDrops, LinksFromOtherAppsArriveWithTheirTitles)
{
    showDroppable({ { std::nullopt, { "Folder", "A" } } });
    m_screen->folders = { "Folder" };
    // An absent `url` means that the file must produce no drop at all; an absent `title` means a
    // drop that carries only its address.
    struct Case {
        std::string_view file;
        std::optional<std::string> url;
        std::optional<std::string> title;
    };
    for (auto& [file, url, title] : {
             Case { "link-dictionary.plist", "https://example.org/page", "Example page" },
             Case { "link-array.plist", "https://example.org/second", "Second page" },
             Case { "link-string.plist", "https://example.net/", std::nullopt },
             Case { "link-number.plist", std::nullopt, std::nullopt },
             Case { "link-bad-url.plist", std::nullopt, std::nullopt },
             Case { "not-a-plist.bin", std::nullopt, std::nullopt },
         }) {
        // The same screen serves all cases, so the drops are cleared and the build count is read
        // anew each time.
        m_screen->drops.clear();
        int builds = m_screen->builds;
        EXPECT_TRUE(m_driver->dropOnTable({ fixture(file, platform::kTypeURL) }, IndexPath { 0, 1 }));
        finishDrop();
        EXPECT_EQ(m_screen->builds, builds + 1) << file << ": every drop from outside rebuilds once";
        // Unreadable content still costs its one rebuild, checked above, but must not reach the
        // hook that records drops.
        if (!url) {
            EXPECT_TRUE(m_screen->drops.empty()) << file;
            continue;
        }
        ASSERT_EQ(m_screen->drops.size(), 1u) << file;
        EXPECT_EQ(m_screen->drops[0].url, *url);
        EXPECT_EQ(m_screen->drops[0].title, title);
        EXPECT_EQ(m_screen->drops[0].destination, (IndexPath { 0, 1 }));
        EXPECT_FALSE(m_screen->drops[0].into);
    }

    m_screen->drops.clear();
    // The same kind of link dropped on the folder row rather than between rows, which must set
    // `into`.
    m_driver->dropOnTable({ platform::ItemProvider::withURL("https://example.com/x") }, IndexPath { 0, 0 }, platform::DropPosition::Onto);
    finishDrop();
    ASSERT_EQ(m_screen->drops.size(), 1u);
    EXPECT_TRUE(m_screen->drops[0].into) << "a drop onto a folder row goes into it";
}

TEST_F(ListDrops, DroppedFilesGetAFolderOfTheirOwnAndBadNamesAreRefused)
{
    m_screen->dataDrops = true;
    showDroppable({ { std::nullopt, { "A" } } });
    auto note = platform::ItemProvider::withContentsOf(fixturesDirectory() / "drops" / "note.txt");
    // Both files are called "note.txt" and arrive in one drop, so they would overwrite each other
    // in a common folder.
    m_driver->dropOnTable({ note, platform::ItemProvider::withContentsOf(fixturesDirectory() / "drops" / "note.txt") }, IndexPath { 0, 0 });
    finishDrop();
    ASSERT_EQ(m_screen->drops.size(), 2u);
    auto first = platform::URL::create(m_screen->drops[0].url)->path();
    auto second = platform::URL::create(m_screen->drops[1].url)->path();
    EXPECT_NE(first, second) << "a later drop of the same name removes nothing";
    EXPECT_EQ(std::filesystem::path(first).filename(), "note.txt");
    EXPECT_EQ(platform::readFile(first)->size(), 16u);
    EXPECT_TRUE(std::filesystem::exists(second));
    // Two levels up from the file is the temporary folder, which shows that exactly one folder was
    // made in between for each file.
    EXPECT_EQ(std::filesystem::path(first).parent_path().parent_path(), *StorageManager::shared().temporaryLocalFolder());

    // These names are path steps or contain them, so joining them to a folder would lead somewhere
    // other than a new file in it. Such a file is left out altogether and not renamed.
    for (std::string name : { "..", ".", "a/../../escape" }) {
        m_screen->drops.clear();
        auto provider = platform::ItemProvider::withContentsOf(fixturesDirectory() / "drops" / "note.txt");
        provider->setSuggestedName(name);
        m_driver->dropOnTable({ provider }, IndexPath { 0, 0 });
        finishDrop();
        EXPECT_TRUE(m_screen->drops.empty()) << name;
    }
    EXPECT_FALSE(std::filesystem::exists(m_root / "escape"));
}

TEST_F(ListDrops, AScreenWithoutDragOrDropRefusesEveryDrop)
{
    show({ { std::nullopt, { "A" } } });
    m_screen->setDragAndDrop(false, false);
    // The provider carries a proper link, so the refusal comes from the settings and not from the
    // content.
    EXPECT_FALSE(m_driver->dropOnTable({ platform::ItemProvider::withURL("https://example.com/") }, IndexPath { 0, 0 }));
}

// MARK: Scroll stack and language

TEST_F(ListScreen, EachLevelOfTheStackComesBackToItsTopRow)
{
    // Sixty rows make the list long enough for rows 20 and 7 to be scrolled to the top.
    std::vector<std::string> many;
    for (int i = 0; i < 60; ++i)
        many.push_back("Row " + std::to_string(i));
    m_screen->setScrollPositionId("sample");
    show({ { std::nullopt, many } });
    table().scrollToRow({ 0, 20 }, platform::TableViewScrollPosition::Top);
    m_driver->settle();
    auto inner = std::make_shared<SampleListScreen>();
    inner->content = { { std::nullopt, many } };
    inner->setUser(&*m_user);
    // Both screens share the identifier and the user, so they write to the same stack, and their
    // depth in the navigation decides which entry is theirs.
    inner->setScrollPositionId("sample");
    m_navigation->pushViewController(inner, false);
    m_driver->settle();
    inner->tableView().scrollToRow({ 0, 7 }, platform::TableViewScrollPosition::Top);
    m_driver->settle();
    m_driver->goBack();
    // Entry 0 belongs to the root and entry 1 to the inner screen, whose position is still stored
    // after going back.
    auto stack = m_user->settings().tableViewScrollStack("sample");
    ASSERT_TRUE(stack);
    EXPECT_EQ(stack->size(), 2u);
    // Row 20 was scrolled to the top, so its own top equals the offset and is not below the offset
    // plus 31.5. The next row is the first that is, provided rows are higher than that.
    EXPECT_EQ((*stack)[0], 21) << "the first row whose top is below the offset plus 31.5";
    EXPECT_EQ((*stack)[1], 8);
    // Scrolls the root away and lets it appear again by hand. It must return to the stored row 21
    // and not stay at the top.
    table().scrollToRow({ 0, 0 }, platform::TableViewScrollPosition::Top);
    m_screen->viewDidAppear(false);
    EXPECT_EQ(table().indexPathsForVisibleRows().front().row, 21);
}

TEST_F(ListScreen, TheLanguageChangeRebuildsOnlyForItsUser)
{
    show({ { std::nullopt, { "A" } } });
    int builds = m_screen->builds;
    auto& center = platform::NotificationCenter::defaultCenter();
    // A notice naming another user is ignored. One naming this user rebuilds in any case, even
    // though the language has not changed.
    center.post(LocaleManager::kLocaleHasChanged, std::string("someone-else"));
    EXPECT_EQ(m_screen->builds, builds);
    center.post(LocaleManager::kLocaleHasChanged, std::string("u1"));
    EXPECT_EQ(m_screen->builds, builds + 1);
    // Without a user in the notice the screen compares languages itself: nothing happens while the
    // language matches the last build, and the same notice rebuilds once the setting is "de".
    center.post(LocaleManager::kLocaleHasChanged);
    EXPECT_EQ(m_screen->builds, builds + 1) << "the user's language is still the one built for";
    m_user->settings().setValue(std::string("de"), "uiLanguage");
    center.post(LocaleManager::kLocaleHasChanged);
    EXPECT_EQ(m_screen->builds, builds + 2);
    EXPECT_EQ(m_screen->currentLanguage(), "de");
    // The interface language the user's setting chose stays with the process otherwise.
    LocaleManager::resetShared(nullptr);
}

} // namespace
} // namespace vu::test
