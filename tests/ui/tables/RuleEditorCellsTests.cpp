/*
 * Builds the rows of the rule editors, works their buttons, popups, fields and switches as a
 * person would, and compares what their handlers report. Each handler appends to a local list that
 * is compared whole, so a missing, doubled or misordered report fails the test. Rows that need a
 * popup or keyboard input are hosted on a screen through CellHost; the others are built and driven
 * on their own. The make functions return a general cell, which is cast to the expected type
 * before use.
 */
#include "CellHost.h"

#include "ui/menus/PopupMenuController.h"
#include "foundation/locale/LocalizedString.h"
#include "platform/ui/Button.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TextField.h"
#include "ui/controls/NumberInputController.h"
#include "ui/tables/CellNibs.h"
#include "ui/tables/FilterButtonCheckCheckCell.h"
#include "ui/tables/FilterCheckCheckCell.h"
#include "ui/tables/FilterDateSpanCell.h"
#include "ui/tables/FilterPopupDateCell.h"
#include "ui/tables/FilterPopupDaysCell.h"
#include "ui/tables/FilterPopupPopupCell.h"
#include "ui/tables/FilterPopupTextfieldCell.h"

#include <cstdlib>

namespace vu::test {
namespace {

using Reports = std::vector<std::pair<int, int>>;

// Adds the popup steps shared by the hosted rows: pick() goes through a whole choice, while
// isMarked() inspects a popup that is already open.
class RuleEditorCells : public CellHost {
protected:
    // Opens the popup of the button and picks a row.
    void pick(platform::Button& button, int row)
    {
        // The menu exists only once the tap has presented it. If none appears, the ASSERT below
        // leaves pick() alone and the calling test runs on, with the failure recorded.
        m_driver->tap(button);
        auto* menu = shown<PopupMenuController>();
        ASSERT_TRUE(menu);
        menu->tableView().userTapRow({ 0, row });
        m_driver->settle();
    }
    // Call it while the popup is open; with none open it answers false. The row must be one the
    // menu has a cell for, since that cell is dereferenced.
    bool isMarked(int row)
    {
        auto* menu = shown<PopupMenuController>();
        return menu && menu->tableView().cellForRow({ 0, row })->accessoryType() == platform::TableViewCellAccessoryType::Checkmark;
    }
};

TEST_F(RuleEditorCells, EachReportOfADaysRowCarriesTheOtherValueUnchanged)
{
    Reports reports;
    auto cell = host<FilterPopupDaysCell>(FilterPopupDaysCell::make("Added", { "within", "before" }, 0, 7,
        [&](int operatorIndex, int days) { reports.emplace_back(operatorIndex, days); }));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->operatorButton()->currentTitle(), "within");
    EXPECT_EQ(cell->daysButton()->currentTitle(), "7 " + localizedString("DaysAgo"));
    m_driver->tap(*cell->operatorButton());
    EXPECT_TRUE(isMarked(0)) << "the popup marks the chosen operator";
    // Escape closes the popup without a choice. The list compared at the end has no entry for it,
    // so cancelling must not report.
    m_driver->pressKey("\x1b");
    pick(*cell->operatorButton(), 1);
    EXPECT_EQ(cell->operatorButton()->currentTitle(), "before");

    m_driver->tap(*cell->daysButton());
    ASSERT_TRUE(shown<NumberInputController>());
    EXPECT_TRUE(shown<NumberInputController>()->plusMinusButton()->isHidden()) << "days have no sign";
    auto& field = *shown<NumberInputController>()->textField();
    // The result must be 70 and not 770: what is typed takes the place of the row's 7.
    m_driver->typeText(field, "70");
    field.userPressReturn();
    m_driver->settle();
    // The operator was picked while the days stood at 7, giving { 1, 7 }; the new number then goes
    // out with the operator already at 1, giving { 1, 70 }.
    EXPECT_EQ(reports, (Reports { { 1, 7 }, { 1, 70 } }));
    EXPECT_EQ(cell->daysButton()->currentTitle(), "70 " + localizedString("DaysAgo"));
}

TEST_F(RuleEditorCells, ADetailRowShowsPicturesAndLeavesIconNamesToItsPopup)
{
    auto picture = platform::Image::systemImage("star");
    Reports reports;
    auto cell = host<FilterPopupPopupCell>(FilterPopupPopupCell::make("Kind", { "is", "is not" }, 1, { "Page", "Picture", "Film" },
        std::vector<PopupIcon> { picture, std::string("photo"), std::monostate {} }, 1,
        [&](int operatorIndex, int detailIndex) { reports.emplace_back(operatorIndex, detailIndex); }));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->detailButton()->currentTitle(), "Picture");
    EXPECT_FALSE(cell->iconView()->image()) << "an icon name shows no picture in the row";
    // The constraint goes with the list of icons, not with a picture being visible: it is active
    // here although the chosen detail has only a name, and inactive in the row made without icons
    // below.
    EXPECT_TRUE(cell->aspectIconConstraint()->isActive());
    EXPECT_EQ(cell->detailButton()->configuration()->imagePlacement, platform::ButtonConfiguration::ImagePlacement::Trailing)
        << "the chevron follows the title";

    m_driver->tap(*cell->detailButton());
    auto* menu = shown<PopupMenuController>();
    ASSERT_TRUE(menu);
    EXPECT_TRUE(isMarked(1));
    EXPECT_EQ(menu->items()[0].image, picture);
    EXPECT_EQ(menu->items()[1].icon, std::vector<std::string> { "photo" });
    // An entry of std::monostate gives its menu item neither a name nor a picture.
    EXPECT_FALSE(menu->items()[2].icon || menu->items()[2].image);
    // Row 0 is \"Page\", whose icon is a real picture, so the row's empty icon view has to fill.
    // The report is { 1, 0 }, and the operator picked next gives { 0, 0 }.
    menu->tableView().userTapRow({ 0, 0 });
    m_driver->settle();
    EXPECT_EQ(cell->iconView()->image(), picture);
    pick(*cell->operatorButton(), 0);
    EXPECT_EQ(reports, (Reports { { 1, 0 }, { 0, 0 } }));

    // Both indexes, 4 and 3, lie beyond lists of one entry. The row must still be made, with its
    // titles left unset.
    auto plain = std::dynamic_pointer_cast<FilterPopupPopupCell>(
        FilterPopupPopupCell::make("Kind", { "is" }, 4, { "Page" }, std::nullopt, 3, {}));
    EXPECT_FALSE(plain->aspectIconConstraint()->isActive());
    EXPECT_FALSE(plain->operatorButton()->currentTitle()) << "an index outside the list shows no title";
    EXPECT_FALSE(plain->detailButton()->currentTitle());
}

TEST_F(RuleEditorCells, ReturnInATextRowReportsTheTextOnceWhenEditingEnds)
{
    std::vector<std::pair<int, std::string>> reports;
    auto cell = host<FilterPopupTextfieldCell>(FilterPopupTextfieldCell::makeCell("Title", { "contains", "is" }, 0, "ne",
        [&](int operatorIndex, const std::string& text) { reports.emplace_back(operatorIndex, text); }));
    ASSERT_TRUE(cell);
    auto& field = *cell->textField();
    // The field already holds \"ne\" and typing adds to it, so the reported text is \"news\".
    m_driver->typeText(field, "ws");
    // Return ends the editing, and both could report; the final list allows only one { 0, \"news\"
    // } before the operator's own report.
    field.userPressReturn();
    EXPECT_FALSE(field.isFirstResponder());
    pick(*cell->operatorButton(), 1);
    EXPECT_EQ(reports, (std::vector<std::pair<int, std::string>> { { 0, "news" }, { 1, "news" } }));
}

TEST_F(RuleEditorCells, ADateRowReportsSecondsSinceTheReferenceDate)
{
    std::vector<std::pair<int, double>> reports;
    auto cell = host<FilterPopupDateCell>(FilterPopupDateCell::make("Modified", { "after", "before" }, 0,
        [&](int operatorIndex, double date) { reports.emplace_back(operatorIndex, date); }, 7200.5));
    ASSERT_TRUE(cell);
    // The half second shows that the date passes through the picker without being rounded.
    EXPECT_EQ(cell->datePicker()->date().timeIntervalSinceReferenceDate(), 7200.5);
    cell->datePicker()->userSetDate(platform::Date::fromTimeIntervalSinceReferenceDate(86400));
    pick(*cell->operatorButton(), 1);
    EXPECT_EQ(reports, (std::vector<std::pair<int, double>> { { 0, 86400 }, { 1, 86400 } }));
}

// The process's zone for the life of a test.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone)
    {
        // Copied into a string before setenv runs, because the pointer from getenv may no longer
        // be valid once the environment changes.
        if (auto* previous = std::getenv("TZ"))
            m_previous = previous;
        setenv("TZ", zone, 1);
    }
    // A variable that was not set before is removed, not set to an empty text, since the two can
    // select different zones.
    ~ScopedTimeZone()
    {
        if (m_previous)
            setenv("TZ", m_previous->c_str(), 1);
        else
            unsetenv("TZ");
    }

private:
    // Empty when TZ was not set at construction.
    std::optional<std::string> m_previous;
};

TEST(DateSpanCells, TimesOfDayAreRaisedByWholeDaysPastTheDaylightSavingShift)
{
    // Set before the cell and its pickers are made, and restored when the test ends, however it
    // ends.
    ScopedTimeZone berlin("Europe/Berlin");
    // A summer's day: Berlin is an hour ahead of its standard time.
    platform::ManualClock clock(platform::Date::fromTimeIntervalSince1970(1719835200.0));
    struct Case {
        bool timeOnly;
        double from;
        double to;
        double reportedFrom;
        double reportedTo;
    };
    // Times of day below -3600, Berlin's standard offset of one hour, are raised by whole days
    // until they reach it. So -3600 stays, -3601 becomes 82799, and -200000 passes through -113600
    // and -27200 to 59200 after three days. Summer time does not move the limit to -7200, and
    // dates are left as they are.
    for (auto [timeOnly, from, to, reportedFrom, reportedTo] : {
             Case { true, -3600, -3601, -3600, -3601 + 86400 },
             Case { true, -200000, 600, -200000 + 3 * 86400, 600 },
             Case { false, -3601, -200000, -3601, -200000 },
         }) {
        std::vector<std::pair<double, double>> reports;
        auto cell = std::dynamic_pointer_cast<FilterDateSpanCell>(FilterDateSpanCell::make("Between", timeOnly,
            [&](double reported, double until) { reports.emplace_back(reported, until); }, from, to));
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->fromDatePicker()->datePickerMode() == platform::DatePicker::Mode::Time, timeOnly);
        // Sends the change event without changing a value, so the report shows the pair the cell
        // was made with. One picker is enough, as a report carries both ends.
        cell->toDatePicker()->sendActions(platform::kControlEventValueChanged);
        EXPECT_EQ(reports, (std::vector<std::pair<double, double>> { { reportedFrom, reportedTo } })) << from << " " << to;
    }
}

TEST(CheckCells, TheSwitchesReportBothAndTheSelectButtonHandsItselfOn)
{
    std::vector<std::pair<bool, bool>> reports;
    platform::Button* selected = nullptr;
    auto cell = std::dynamic_pointer_cast<FilterButtonCheckCheckCell>(FilterButtonCheckCheckCell::make("Folder", "Downloads", "Sub", true,
        "Hidden", false, [&](platform::Button& button) { selected = &button; },
        [&](bool first, bool second) { reports.emplace_back(first, second); }));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->selectButton()->currentTitle(), localizedString("Select"));
    EXPECT_EQ(cell->selectLabel()->text(), "Downloads");
    EXPECT_EQ(cell->checkLabel2()->text(), "Hidden");
    cell->checkButton2()->tap();
    cell->checkButton1()->tap();
    cell->selectButton()->tap();
    // The row starts as { true, false }. The second switch is tapped first, giving { true, true },
    // then the first, giving { false, true }: each report holds both states.
    EXPECT_EQ(reports, (std::vector<std::pair<bool, bool>> { { true, true }, { false, true } }));
    EXPECT_EQ(selected, cell->selectButton());

    cell->releaseHandlers();
    // The switch still flips, from off back to on, but with the handlers released nothing more is
    // added to the reports.
    cell->checkButton1()->tap();
    cell->selectButton()->tap();
    EXPECT_EQ(reports.size(), 2u);
    EXPECT_TRUE(cell->checkButton1()->isOn()) << "a released row still shows its state";

    auto plain = std::dynamic_pointer_cast<FilterCheckCheckCell>(FilterCheckCheckCell::make("Show", "A", false, "B", true, {}));
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->checkButton1()->isOn());
    EXPECT_TRUE(plain->checkButton2()->isOn());
}

TEST(RuleEditorCellNibs, AMissingDescriptionGivesAPlainRow)
{
    // Stands for a cell description that cannot be built: its instantiation gives a null view.
    auto none = [] { return CellNibs::Instantiate([] { return std::shared_ptr<platform::View>(); }); };
    // Kept in named variables so that both overrides are still in force when the cells are made
    // below.
    CellNibs::ScopedOverride days("FilterPopupDaysCell", none);
    CellNibs::ScopedOverride text("FilterPopupTextfieldCell", none);
    EXPECT_FALSE(std::dynamic_pointer_cast<FilterPopupDaysCell>(FilterPopupDaysCell::make("A", {}, 0, 1, {})));
    EXPECT_FALSE(std::dynamic_pointer_cast<FilterPopupTextfieldCell>(FilterPopupTextfieldCell::makeCell("A", {}, 0, "", {})));
}

} // namespace
} // namespace vu::test
