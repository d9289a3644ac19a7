/*
 * Exercises table rows that open a menu: one choice from a list, a set of bit flags, and several
 * choices kept in order. Tests that need a menu put the cell on the fixture's screen, tap its row
 * through the driver, then fetch the presented controller and tap rows in its table. A single
 * choice is checked after the driver settles, while flags and multiple choices are checked once
 * the menu has closed. Layout, summary text and factory fallback are checked on directly built
 * objects without a screen.
 */
#include "CellHost.h"

#include "ui/menus/PopupMenuController.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "ui/controls/ViewConstraints.h"
#include "ui/tables/CellNibs.h"
#include "ui/tables/MultiPopupCell.h"
#include "ui/tables/MultiPopupController.h"
#include "ui/tables/MultiPopupFlagsCell.h"
#include "ui/tables/PopupCell.h"

namespace vu::test {
namespace {

using platform::IndexPath;
using platform::TableViewCellAccessoryType;

class PopupCells : public CellHost {
protected:
    // Filled by the callbacks handed to single-choice cells. GoogleTest builds a new fixture for
    // each test, so it starts empty every time.
    std::vector<int> m_reports;
    // Reads the marks from the table's cells, not from the menu's state, so it checks what is
    // displayed. The result of cellForRow is dereferenced unchecked, so every item needs a cell in
    // section 0. A marked item without a title is returned as "?", which keeps it visible in a
    // failed comparison.
    std::vector<std::string> marks(PopupMenuController& menu)
    {
        std::vector<std::string> marked;
        for (int row = 0; row < static_cast<int>(menu.items().size()); ++row) {
            if (menu.tableView().cellForRow({ 0, row })->accessoryType() == TableViewCellAccessoryType::Checkmark)
                marked.push_back(menu.items()[row].title.value_or("?"));
        }
        return marked;
    }
};

TEST_F(PopupCells, ThePopupCellShowsTheTrimmedChoiceAndReportsEveryPick)
{
    auto cell = host<PopupCell>(PopupCell::make("Mode", { "  Fast\t", std::nullopt, "Slow" }, std::nullopt, 0, false,
        [this](int index) { m_reports.push_back(index); }));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->detailLabel()->text(), "Fast");
    EXPECT_TRUE(cell->accessoryView()) << "a row that opens a menu shows the popup indicator";
    m_driver->tapRow("Mode");
    auto* menu = shown<PopupMenuController>();
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->items()[0].title, "  Fast\t") << "the menu shows the value as it is";
    EXPECT_EQ(marks(*menu), std::vector<std::string> { "  Fast\t" });
    // Row 1 is the nullopt entry. The same menu object takes the next tap, so this refused pick
    // must leave it open.
    menu->tableView().userTapRow({ 0, 1 });
    m_driver->settle();
    EXPECT_TRUE(m_reports.empty()) << "a value without text cannot be chosen";
    // The reported index counts the entry without text: "Slow" is 2, its position in the values
    // passed in, not 1, its position among the choosable ones.
    menu->tableView().userTapRow({ 0, 2 });
    m_driver->settle();
    EXPECT_EQ(m_reports, std::vector<int> { 2 });
    EXPECT_EQ(cell->detailLabel()->text(), "Slow");
    EXPECT_EQ(cell->selectedIndex(), 2);
}

TEST_F(PopupCells, AnIndexOutsideTheValuesShowsNothingAndMarksNothing)
{
    // One index below the range, one just past the end of three values, and one in range whose
    // value is nullopt. All three must leave the detail label without text.
    for (int index : { -1, 3, 1 }) {
        // Only entry 1 has an icon name, so the last index of the loop is the one that tests a
        // selected name leaving the row's image empty.
        auto cell = PopupCell::make("Mode", { "A", std::nullopt, "C" }, std::vector<PopupIcon> { std::monostate {}, std::string("star"), std::monostate {} },
            index, false, {});
        auto popup = std::dynamic_pointer_cast<PopupCell>(cell);
        ASSERT_TRUE(popup);
        EXPECT_FALSE(popup->detailLabel()->text()) << index;
        EXPECT_FALSE(popup->iconView()->image()) << "an icon name shows in the menu only";
    }
}

TEST_F(PopupCells, ADisabledPopupCellShowsItsValueButOpensNothing)
{
    auto cell = host<PopupCell>(PopupCell::make("Mode", { "A" }, std::nullopt, 0, true, {}));
    EXPECT_FALSE(cell->accessoryView());
    EXPECT_EQ(cell->detailLabel()->text(), "A");
    m_driver->tapRow("Mode");
    EXPECT_FALSE(shown<PopupMenuController>());
}

// An empty title becomes a single space in a label fixed to one point, so the title's place in the
// layout stays while the value gets the rest. The value is then aligned left and its own width
// constraint is off.
TEST_F(PopupCells, AnIconRowWithoutTitleGivesTheWidthToTheValue)
{
    auto cell = std::dynamic_pointer_cast<PopupCell>(
        PopupCell::make("", { "Wide value" }, std::vector<PopupIcon> { std::monostate {} }, 0, false, {}));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->label()->text(), " ");
    auto width = constraintForAttribute(*cell->label(), platform::LayoutAttribute::Width);
    ASSERT_TRUE(width);
    EXPECT_EQ(width->constant(), 1);
    EXPECT_EQ(cell->detailLabel()->textAlignment(), platform::TextAlignment::Left);
    EXPECT_FALSE(cell->detailWidthConstraint()->isActive());
    EXPECT_TRUE(cell->aspectIconConstraint()->isActive());

    // Laid out, as the bookmark editor's location row with a folder's icon: the value starts
    // after the icon and the one-point title and runs to the trailing margin, its text at its
    // start, not at its own width at the row's end.
    for (auto icon : { PopupIcon {}, PopupIcon { platform::Image::drawn({ 17, 17 }) } }) {
        // Runs once without an icon and once with a drawn 17 by 17 image. The positions are
        // expressed relative to the icon view's right edge, so the same checks hold for both.
        auto row = std::dynamic_pointer_cast<PopupCell>(PopupCell::make("", { "Bookmarks" }, std::vector<PopupIcon> { icon }, 0, false, {}));
        ASSERT_TRUE(row);
        row->setFrame({ { 0, 0 }, { 460, 44 } });
        // Frames are read just below, so the layout pass has to run first.
        row->layoutIfNeeded();
        auto& content = row->contentView();
        auto title = row->label()->frame();
        auto value = row->detailLabel()->frame();
        EXPECT_DOUBLE_EQ(title.width(), 1);
        EXPECT_DOUBLE_EQ(title.minX(), row->iconView()->frame().maxX() + 8);
        // Together with the two checks above, the value starts 17 points after the icon view: 8 of
        // gap, 1 of title and 8 of gap.
        EXPECT_DOUBLE_EQ(value.minX(), title.maxX() + 8);
        EXPECT_DOUBLE_EQ(value.maxX(), content.bounds().width() - content.layoutMargins().right);
    }
}

TEST_F(PopupCells, APickForACellThatIsGoneIsDropped)
{
    // The returned cell is not kept, so the test itself does not prolong its life past the reload.
    host<PopupCell>(PopupCell::make("Mode", { "A", "B" }, std::nullopt, 0, false, [this](int index) { m_reports.push_back(index); }));
    m_driver->tapRow("Mode");
    auto* menu = shown<PopupMenuController>();
    ASSERT_TRUE(menu);
    // The builder is cleared before the reload; in the other order the reload would still have it
    // to build the row from.
    m_screen->extraBuild = nullptr;
    m_screen->reloadSections();
    // Row 1 has text and differs from the current choice, so an empty report list can only come
    // from the cell being gone.
    menu->tableView().userTapRow({ 0, 1 });
    m_driver->settle();
    EXPECT_TRUE(m_reports.empty());
}

// A row whose title and value are both long shares its width between them in the proportion of
// what each needs: both read whole where they fit together, and both give way alike where not.
TEST(PopupRowLayout, ALongTitleAndALongValueShareTheRowByWhatEachNeeds)
{
    struct Case {
        int titleCharacters;
        int valueCharacters;
        bool bothFit;
    };
    // Totals of 40 characters fit in the 460-point row; 50 and 60 do not. Each total except 50
    // appears with the longer text on either side, so neither label may be favoured.
    for (auto [titleCharacters, valueCharacters, bothFit] : { Case { 19, 21, true }, Case { 21, 19, true }, Case { 24, 26, false },
             Case { 20, 40, false }, Case { 40, 20, false } }) {
        SCOPED_TRACE(std::to_string(titleCharacters) + " | " + std::to_string(valueCharacters));
        auto cell = std::dynamic_pointer_cast<PopupCell>(
            PopupCell::make(std::string(titleCharacters, 'x'), { std::string(valueCharacters, 'y') }, std::nullopt, 0, false, {}));
        ASSERT_TRUE(cell);
        cell->setFrame({ { 0, 0 }, { 460, 44 } });
        cell->layoutIfNeeded();
        auto& content = cell->contentView();
        auto title = cell->label()->frame();
        auto value = cell->detailLabel()->frame();
        // On one line: where they have less, they wrap.
        auto oneLine = [](const platform::Label& label) { return platform::measureText(*label.text(), label.font()).width; };
        double titleNeeds = oneLine(*cell->label());
        double valueNeeds = oneLine(*cell->detailLabel());
        // Guards the premise of the test: if a font change made either text short, the proportions
        // below would no longer describe two long labels.
        ASSERT_GT(std::min(titleNeeds, valueNeeds), 170) << "both labels are long";
        EXPECT_DOUBLE_EQ(title.minX(), cell->iconView()->frame().maxX() + 8);
        EXPECT_DOUBLE_EQ(value.minX(), title.maxX() + 8);
        EXPECT_DOUBLE_EQ(value.maxX(), content.bounds().width() - content.layoutMargins().right);
        // For instance, needs of 200 and 400 points with 300 available give 100 and 200. The
        // tolerance absorbs rounding in the division.
        EXPECT_NEAR(title.width() / value.width(), titleNeeds / valueNeeds, 1e-9);
        // With widths in proportion to needs, both labels fit or neither does, so one flag covers
        // the pair.
        EXPECT_EQ(title.width() >= titleNeeds && value.width() >= valueNeeds, bothFit);
    }
}

TEST(FlagsSummary, RunsOfChosenValuesAreShortened)
{
    std::vector<std::string> days { "Mo", "Tu", "We", "Th", "Fr", "Sa", "Su" };
    struct Case {
        std::vector<int> chosen;
        std::string summary;
    };
    // Three or more neighbours become a range, while two are listed with a comma. Bits 0, 1, 2 and
    // 4 give "Mo-We,Fr". In the last case bits 9 and 63 lie beyond the seven names and add
    // nothing.
    for (auto& [chosen, summary] : { Case { { 0, 1, 2, 4 }, "Mo-We,Fr" }, Case { { 5, 6 }, "Sa,Su" }, Case { { 4, 5, 6 }, "Fr-Su" },
             Case { { 0, 1, 2, 3, 4, 5, 6 }, "Mo-Su" }, Case { {}, "" }, Case { { 0, 9, 63 }, "Mo" } }) {
        // The shifted one must be 64 bits wide too, because shifting a plain int by 63 is
        // undefined.
        std::uint64_t flags = 0;
        for (int bit : chosen)
            flags |= std::uint64_t { 1 } << bit;
        EXPECT_EQ(MultiPopupFlagsCell::summary(days, flags), summary);
    }
}

TEST_F(PopupCells, TheFlagsCellDropsBitsBeyondItsValuesAfterAChoice)
{
    std::uint64_t reported = 0;
    // Bits 0 and 6 are set but only three values exist, so bit 6 has no row and no part in the
    // summary.
    auto cell = host<MultiPopupFlagsCell>(MultiPopupFlagsCell::make("Days", { "Monday", "Tuesday", "Wednesday" }, 0b1000001, 2,
        [&](std::uint64_t flags) { reported = flags; }));
    EXPECT_EQ(cell->detailLabel()->text(), "Mo");
    m_driver->tapRow("Days");
    auto* menu = shown<MultiPopupController>();
    ASSERT_TRUE(menu);
    menu->tableView().userTapRow({ 0, 2 });
    m_driver->settle();
    EXPECT_EQ(shown<MultiPopupController>(), menu) << "a tap toggles without closing";
    m_driver->dismissByGesture();
    // The tap adds bit 2, making 0b1000101, and the bit beyond the values is removed, leaving
    // 0b101. The value is read after the dismissal.
    EXPECT_EQ(reported, 0b101u);
    EXPECT_EQ(cell->detailLabel()->text(), "Mo,We");
}

TEST_F(PopupCells, TheMultiChoiceCellReportsItsRowsInTheOrderTheyWereMarked)
{
    std::vector<std::vector<int>> reports;
    auto cell = host<MultiPopupCell>(MultiPopupCell::make("Sources", { "A", "B", "C", "D", "E" }, {},
        [&](const std::vector<int>& rows) { reports.push_back(rows); }));
    EXPECT_EQ(cell->detailLabel()->text(), "Off");
    m_driver->tapRow("Sources");
    auto* menu = shown<MultiPopupController>();
    ASSERT_TRUE(menu);
    // Row 4 is tapped before row 1 so that a sorted result, { 1, 4 }, would fail the check on the
    // report.
    menu->tableView().userTapRow({ 0, 4 });
    menu->tableView().userTapRow({ 0, 1 });
    EXPECT_EQ(menu->tableView().cellForRow({ 0, 4 })->accessoryType(), TableViewCellAccessoryType::Checkmark);
    EXPECT_EQ(m_impacts, 2);
    m_driver->pressKey(platform::kKeyInputEscape);
    // Two taps followed by one close give one report, not one for each tap.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], (std::vector<int> { 4, 1 }));
    EXPECT_EQ(cell->detailLabel()->text(), "(2)");

    m_driver->tapRow("Sources");
    m_driver->dismissByGesture();
    ASSERT_EQ(reports.size(), 2u) << "closing without changes still reports";
    // The unsorted order survives reopening, so the cell has to keep the list of rows as marked
    // and not just which ones are set.
    EXPECT_EQ(reports[1], (std::vector<int> { 4, 1 }));
}

TEST(PopupCellFactories, AMissingDescriptionGivesAPlainRow)
{
    // The override supplies a plain cell where a PopupCell is expected. It is a named local
    // because a temporary would be destroyed before make runs.
    CellNibs::ScopedOverride popup("PopupCell", [] { return CellNibs::Instantiate([] { return std::make_shared<TableViewCell>(); }); });
    auto cell = PopupCell::make("Mode", { "A" }, std::nullopt, 0, false, {});
    ASSERT_TRUE(cell);
    // The factory still returns a usable row, so callers must check the cast before using anything
    // specific to PopupCell.
    EXPECT_FALSE(std::dynamic_pointer_cast<PopupCell>(cell));
}

} // namespace
} // namespace vu::test

