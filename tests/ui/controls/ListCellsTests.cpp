/*
 * Exercises list rows with a switch, button, number, duration or icon, together with the screens
 * that some of them open. Each test adds rows to the view of a presented list, then either lays
 * them out at a fixed size and compares frames, or chooses them and follows the result back from
 * the opened screen to the row and its handler. Haptic impacts are recorded by a listener shared
 * by the whole process, which the fixture installs and clears again. The last test covers the text
 * size popover, from its step arithmetic to its keys and its menu of presets.
 */
#include "foundation/locale/LocalizedString.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ImpactFeedbackGenerator.h"
#include "platform/ui/Label.h"
#include "platform/ui/Switch.h"
#include "ui/controls/ButtonCell.h"
#include "ui/controls/ControlsTestSupport.h"
#include "ui/controls/FontSizeViewController.h"
#include "ui/controls/IconSelectionCell.h"
#include "ui/controls/IconSelectionViewController.h"
#include "ui/controls/NumberInputCell.h"
#include "ui/controls/NumberInputController.h"
#include "ui/controls/SwitchCell.h"
#include "ui/controls/TimeInputCell.h"
#include "ui/menus/PopupMenuController.h"
#include "ui/tables/TableViewController.h"

#include <gtest/gtest.h>

namespace vu::test {
namespace {

// Rows inside a real list screen, chosen by tap and keyboard as the list does.
class ListCells : public ControlsTest {
protected:
    ListCells() { platform::ImpactFeedbackGenerator::setListener([this](auto style) { impacts.push_back(style); }); }
    // The listener captures the fixture, so it has to be cleared here; otherwise a later impact
    // would write into a destroyed vector.
    ~ListCells() override { platform::ImpactFeedbackGenerator::setListener({}); }

    // Declared before m_screen, which takes it as the screen to present.
    std::shared_ptr<TableViewController> m_list = std::make_shared<TableViewController>();
    ScreenDriver m_screen { m_list };
    std::vector<platform::ImpactFeedbackGenerator::Style> impacts;

    template<typename T>
    T& add(std::shared_ptr<TableViewCell> cell)
    {
        m_list->view().addSubview(cell);
        m_cells.push_back(cell);
        // A row of another type makes this cast throw, so a wrong factory or nib shows up at once.
        return dynamic_cast<T&>(*cell);
    }
    std::vector<std::shared_ptr<TableViewCell>> m_cells;
};

TEST_F(ListCells, SwitchFlipsFromTheKeyboardAndReportsOnce)
{
    std::vector<bool> states;
    auto& cell = add<SwitchCell>(SwitchCell::make("Images", false, [&](bool on) { states.push_back(on); }));
    // From the keyboard the row has to flip the switch itself, as no finger touches the control;
    // select below stands for a tap on the row and leaves the state alone.
    cell.keyboardSelect(*m_list, false);
    EXPECT_EQ(states, std::vector { true });
    EXPECT_TRUE(cell.switchButton()->isOn());
    cell.select(*m_list, false);
    EXPECT_EQ(states.size(), 1u) << "a tap on the row beside the switch does nothing";
}

TEST_F(ListCells, ButtonRowTapsWithALightImpactFirst)
{
    std::vector<std::string> taps;
    auto& cell = add<ButtonCell>(ButtonCell::make("Clear", std::string("trash"), [&](platform::Button& button) {
        taps.push_back(button.title(platform::ControlState::Normal).value_or(""));
        // The title was pushed just before, so at the first tap both counts are 1. An impact
        // played after the handler would leave 0 against 1 here.
        EXPECT_EQ(impacts.size(), taps.size()) << "the impact comes before the handler";
    }));
    auto& button = *cell.button();
    EXPECT_EQ(button.cornerRadius(), 8);
    ASSERT_TRUE(button.configuration());
    EXPECT_EQ(button.configuration()->image->name(), "trash");
    EXPECT_EQ(button.configuration()->preferredSymbolScale, platform::ButtonConfiguration::SymbolScale::Medium);
    EXPECT_EQ(button.configuration()->imagePadding, 8);
    EXPECT_EQ(button.configuration()->contentInsets, (platform::EdgeInsets { 2, 2, 2, 2 }));
    m_screen.tap(button);
    EXPECT_EQ(taps, std::vector<std::string> { "Clear" });

    auto& plain = add<ButtonCell>(ButtonCell::make("Plain", std::string(""), {}));
    EXPECT_FALSE(plain.button()->configuration()->image);
    m_screen.tap(*plain.button());
    // The count runs on from the first button: one impact for each of the two taps, although this
    // row was given no handler.
    EXPECT_EQ(impacts.size(), 2u) << "also without a handler";
    plain.select(*m_list, false);
    EXPECT_EQ(impacts.size(), 2u) << "the row itself does nothing";
}

// Each row is laid out as the list lays it out; a title or control without a frame of its own
// was drawn as "…" with nothing beside it.
TEST_F(ListCells, CaptionedRowsShowTheirTitleAndTheirControlSideBySide)
{
    auto& toggle = add<SwitchCell>(SwitchCell::make("Ask before deleting", true, {}));
    auto& number = add<NumberInputCell>(NumberInputCell::make("Number of tabs", 120, false, {}));
    auto& time = add<TimeInputCell>(TimeInputCell::make("Log out after", 15, true, true, {}, 5400));
    struct Row {
        TableViewCell& cell;
        platform::View& control;
    };
    // The switch row comes first on purpose: the other rows compare their title position with its
    // label, which must already have been laid out.
    for (auto [cell, control] : { Row { toggle, *toggle.switchButton() }, Row { number, *number.valueLabel() },
             Row { time, *time.timeButton() } }) {
        cell.setFrame({ { 0, 0 }, { 320, 44 } });
        cell.layoutIfNeeded();
        auto content = cell.contentView().bounds();
        auto title = cell.label()->frame();
        auto shown = control.frame();
        // The three rows share these checks, so the title is added to a failure message to tell
        // which one broke.
        SCOPED_TRACE(cell.label()->text().value_or(""));
        EXPECT_GT(title.minX(), 0);
        EXPECT_GE(title.width(), cell.label()->intrinsicContentSize().width) << "the title is shown whole";
        EXPECT_GE(shown.minX(), title.maxX()) << "the control stands beside the title";
        EXPECT_EQ(shown.width(), control.intrinsicContentSize().width) << "the control keeps its own width";
        EXPECT_EQ(title.minX(), toggle.label()->frame().minX()) << "the titles line up";
        EXPECT_LE(shown.maxX(), content.width());
        // Together with the check above, this keeps the control's right edge within the last 24
        // points; for a content width of 320 that is between 296 and 320.
        EXPECT_GT(shown.maxX(), content.width() - 24) << "at the trailing edge";
        EXPECT_GE(shown.minY(), 0);
        EXPECT_LE(shown.maxY(), content.height());
        // Half a point of tolerance allows for rounding when the heights of control and row do not
        // divide evenly.
        EXPECT_NEAR(shown.midY(), content.midY(), 0.5);
    }
}

// A button row and a text row span the row between its margins.
TEST_F(ListCells, ButtonAndTextRowsSpanTheRow)
{
    auto& button = add<ButtonCell>(ButtonCell::make("Add Rule", std::string("plus.circle"), {}));
    auto& info = add<TableViewCell>(TableViewCell::loadFromNib("InfoCell"));
    info.label()->setText("Rules are applied from the top.");
    // The casts to a common base are needed because a braced list in a range loop must have a
    // single element type.
    for (auto* cell : { static_cast<TableViewCell*>(&button), &info }) {
        cell->setFrame({ { 0, 0 }, { 320, 44 } });
        cell->layoutIfNeeded();
    }
    // One row's bounds serve for both, since both were given the same frame.
    auto content = button.contentView().bounds();
    for (auto* view : { static_cast<platform::View*>(button.button()), static_cast<platform::View*>(info.label()) }) {
        auto frame = view->frame();
        EXPECT_GT(frame.minX(), 0);
        EXPECT_LT(frame.maxX(), content.width());
        EXPECT_GE(frame.width(), view->intrinsicContentSize().width);
        EXPECT_GT(frame.height(), 0);
        EXPECT_LE(frame.maxY(), content.height());
    }
}

// An information text starts where the titles of the rows around it start; it stood a margin
// further out.
TEST_F(ListCells, InformationTextStartsAtTheTitleColumn)
{
    auto& toggle = add<SwitchCell>(SwitchCell::make("Ask for a name and password", true, {}));
    auto& info = add<TableViewCell>(TableViewCell::loadFromNib("InfoCell"));
    info.label()->setText("Open the address shown above in a browser of a computer in the same network.");
    for (auto* cell : { static_cast<TableViewCell*>(&toggle), &info }) {
        cell->setFrame({ { 0, 0 }, { 320, 44 } });
        cell->layoutIfNeeded();
    }
    // The positions are compared with each other and not with a number, so the margin may change
    // as long as both rows follow it.
    EXPECT_EQ(info.label()->frame().minX(), toggle.label()->frame().minX());
}

// The duration sits in a filled, rounded box with room around its text, which keeps it apart
// from a button held down; the box stays inside the row.
TEST_F(ListCells, TimeRowShowsItsDurationWithRoomInsideItsBox)
{
    auto& cell = add<TimeInputCell>(TimeInputCell::make("Log out after leaving the browser for", std::nullopt, true, true, {}, -1));
    // The row is wider than in the other tests because its long title and the box have to fit side
    // by side.
    cell.setFrame({ { 0, 0 }, { 420, 44 } });
    cell.layoutIfNeeded();
    auto& button = *cell.timeButton();
    // The text is measured with the button's own title font, so the room checked below is what the
    // box adds around it.
    auto text = platform::measureText(button.currentTitle().value_or(""), button.titleFont());
    auto box = button.frame();
    // At least 16 points more in width and 8 in height than the bare text.
    EXPECT_GE(box.width(), text.width + 16);
    EXPECT_GE(box.height(), text.height + 8);
    EXPECT_LE(box.height(), cell.contentView().bounds().height());
    // The bound is the layout margin and not the content edge, so the box may not reach into the
    // trailing margin.
    EXPECT_LE(box.maxX(), cell.contentView().layoutMarginsGuide().layoutFrame().maxX());
}

// The icon row showed only "…": its title, its icon and its detail had no frames.
TEST_F(ListCells, IconRowShowsItsTitleAndTheChosenIconAtTheTrailingEdge)
{
    auto& caption = add<SwitchCell>(SwitchCell::make("Images", true, {}));
    // The 1 selects "star" from the list and the 5 is the corner radius of the icon.
    auto& cell = add<IconSelectionCell>(IconSelectionCell::make("App Icon", { "gear", "star" }, 1, 5, {}));
    for (auto* row : { static_cast<TableViewCell*>(&caption), static_cast<TableViewCell*>(&cell) }) {
        row->setFrame({ { 0, 0 }, { 320, 44 } });
        row->layoutIfNeeded();
    }
    auto content = cell.contentView().bounds();
    auto title = cell.label()->frame();
    auto icon = cell.iconView()->frame();
    EXPECT_EQ(title.minX(), caption.label()->frame().minX()) << "the titles line up";
    EXPECT_GE(title.width(), cell.label()->intrinsicContentSize().width) << "the title is shown whole";
    EXPECT_EQ(icon.size, (platform::Size { 30, 30 }));
    // Read from the leading edge, the order is title, detail, icon, and each may touch the next
    // but not overlap it.
    EXPECT_LE(title.maxX(), cell.detailLabel()->frame().minX());
    EXPECT_LE(cell.detailLabel()->frame().maxX(), icon.minX());
    EXPECT_LE(icon.maxX(), content.width());
    EXPECT_GT(icon.maxX(), content.width() - 24) << "at the trailing edge, before the popup indicator";
    EXPECT_NEAR(icon.midY(), content.midY(), 0.5);
    EXPECT_NEAR(title.midY(), content.midY(), 0.5);
}

TEST_F(ListCells, NumberRowOpensTheKeypadAndShowsWhatItReports)
{
    std::vector<std::int64_t> reports;
    auto& cell = add<NumberInputCell>(NumberInputCell::make("Tabs", 12, false, [&](std::int64_t value) { reports.push_back(value); }));
    EXPECT_EQ(cell.valueLabel()->text(), "12");
    cell.select(*m_list, false);
    auto* keypad = dynamic_cast<NumberInputController*>(&m_screen.currentScreen());
    // The test has to stop here if another screen came up, since the pointer is used on the next
    // line.
    ASSERT_TRUE(keypad);
    // The typed text takes the place of the 12 that was there; appended to it, the result would be
    // 12125.
    m_screen.typeText(*keypad->textField(), "125");
    keypad->textField()->userPressReturn();
    m_screen.settle();
    // One report for the finished number, none for the digits on the way to it.
    EXPECT_EQ(reports, std::vector<std::int64_t> { 125 });
    EXPECT_EQ(cell.valueLabel()->text(), "125");

    cell.releaseHandlers();
    cell.select(*m_list, false);
    // The keypad is looked up again because the first one was closed and its pointer must not be
    // reused.
    keypad = dynamic_cast<NumberInputController*>(&m_screen.currentScreen());
    ASSERT_TRUE(keypad);
    m_screen.typeText(*keypad->textField(), "12");
    // Escape closes the keypad and the typed value is still taken: the row goes from 125 to 12. In
    // the icon grid, the same key changes nothing.
    m_screen.pressKey("\x1b");
    EXPECT_EQ(cell.valueLabel()->text(), "12") << "without a handler the row still shows the value";
    EXPECT_EQ(reports.size(), 1u);
}

TEST_F(ListCells, IconRowOpensTheGridAtItsIconAndTakesTheChoice)
{
    std::vector<int> reports;
    auto& cell = add<IconSelectionCell>(IconSelectionCell::make("Icon", { "gear", "star", "house" }, 1, 5, [&](int index) { reports.push_back(index); }));
    EXPECT_EQ(cell.iconView()->image()->name(), "star");
    EXPECT_EQ(cell.iconView()->cornerRadius(), 5);
    cell.select(*m_list, false);
    auto* grid = dynamic_cast<IconSelectionViewController*>(&m_screen.currentScreen());
    ASSERT_TRUE(grid);
    // Calls the grid's selection method directly with section 0, item 2, which is "house", the
    // third icon.
    grid->didSelectItem(grid->collectionView(), { 0, 2 });
    m_screen.settle();
    EXPECT_EQ(reports, std::vector { 2 });
    EXPECT_EQ(cell.iconView()->image()->name(), "house");

    // Index 4 lies beyond the single icon. The row then shows no image, and the grid opens without
    // marking a cell as chosen.
    auto& outside = add<IconSelectionCell>(IconSelectionCell::make("Icon", { "gear" }, 4, 5, {}));
    EXPECT_FALSE(outside.iconView()->image());
    outside.select(*m_list, false);
    grid = dynamic_cast<IconSelectionViewController*>(&m_screen.currentScreen());
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->cellForItem(grid->collectionView(), { 0, 0 })->contentView().backgroundColor(), platform::Color::clear());
    m_screen.pressKey("\x1b");
    // The index stays 4 and is not clamped to the icons there are, so just opening and closing the
    // grid does not alter the stored choice.
    EXPECT_EQ(outside.selectedIndex(), 4) << "dismissing the grid changes nothing";
}

TEST_F(ListCells, TextSizeStepsKeysAndPresets)
{
    struct Step {
        int from;
        int larger;
        int smaller;
    };
    // Steps grow with the size and stay within 20 and 600. At 180, 200 and 300 the step up is
    // larger than the step down: 200 goes up by 25 to 225 but down by 10 to 190, while 201 already
    // goes down by 25 to 176. Near the limits the result is cut off: 590 + 50 gives 600, and 24 -
    // 5 gives 20.
    for (auto [from, larger, smaller] : std::vector<Step> {
             { 100, 105, 95 }, { 180, 190, 175 }, { 195, 205, 185 }, { 200, 225, 190 }, { 201, 226, 176 }, { 300, 350, 275 },
             { 301, 351, 251 }, { 590, 600, 540 }, { 20, 25, 20 }, { 24, 29, 20 } }) {
        EXPECT_EQ(FontSizeViewController::largerSize(from), larger) << from;
        EXPECT_EQ(FontSizeViewController::smallerSize(from), smaller) << from;
    }

    std::vector<int> reports;
    auto popover = FontSizeViewController::make(590, [&](int value) { reports.push_back(value); });
    // The popover has to be on screen before its label, size and buttons are checked, and before
    // keys can reach it.
    m_list->present(popover, false);
    m_screen.settle();
    EXPECT_EQ(popover->label()->text(), "590 %");
    // The popover is as large as its row of buttons (a bit wider, for the value), not the
    // standard popover size.
    auto size = popover->preferredContentSize();
    EXPECT_GT(size.width, 50);
    EXPECT_LT(size.width, 300);
    EXPECT_GT(size.height, 0);
    EXPECT_LT(size.height, 100);
    EXPECT_TRUE(reports.empty()) << "the first drawing reports nothing";
    // From 590 the step of 50 would pass the limit, so 600 is reported and the plus button is
    // disabled.
    m_screen.tap(*popover->plusButton());
    EXPECT_EQ(reports, std::vector { 600 });
    EXPECT_FALSE(popover->plusButton()->isEnabled());
    m_screen.pressKey("0");
    EXPECT_EQ(popover->value(), 100);
    m_screen.pressKey("0");
    EXPECT_EQ(reports, (std::vector { 600, 100 })) << "a reset at 100 reports nothing";
    // One impact for the plus button and one for each of the two resets, while the handler ran
    // only twice.
    EXPECT_EQ(impacts.size(), 3u) << "but still plays the haptic";
    // Minus works with Shift held too, and takes 100 down one step of 5.
    m_screen.pressKey("-", platform::kKeyModifierShift);
    EXPECT_EQ(popover->value(), 95);

    popover->showValuesMenu();
    m_screen.settle();
    auto* menu = dynamic_cast<PopupMenuController*>(&m_screen.currentScreen());
    ASSERT_TRUE(menu);
    // The count is checked first because the next line reads the item at index 3.
    ASSERT_EQ(menu->items().size(), 14u);
    EXPECT_EQ(menu->items()[3].title, "90 %");
    // Choosing a preset sets the value directly, without the steps: 95 becomes 90, and the label
    // follows.
    m_screen.tapRow("90 %");
    EXPECT_EQ(popover->value(), 90);
    EXPECT_EQ(popover->label()->text(), "90 %");
}

} // namespace
} // namespace vu::test
