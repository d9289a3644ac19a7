// The date and time rows of the rule editors as GTK draws them in a table.
#if VU_HAS_GTK_PRESENTER

#include "SampleListScreen.h"

#include "platform/foundation/Date.h"
#include "platform/ui/Button.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/gtk/GTKPresenterTest.h"
#include "platform/ui/SegmentedControl.h"
#include "ui/controls/TimeInputCell.h"
#include "ui/controls/TimeInputViewController.h"
#include "ui/tables/FilterDateSpanCell.h"
#include "ui/tables/FilterPopupDateCell.h"

namespace vu::test {
namespace {

// The rows of the editors that show dates and times, each in a table as wide as the narrowest
// editor that shows it: the download rule editor (a popover of 380 points; the smart-folder editor
// is wider), the start page's group filters (480) and a settings column.
struct DateRows {
    const char* editor;
    double width;
    bool popupDate;
    bool dateSpans;
    bool duration;
};

void PrintTo(const DateRows& rows, std::ostream* out) { *out << rows.editor; }

class DateRowsOnGTK : public GTKPresenterTest, public ::testing::WithParamInterface<DateRows> {
protected:
    void showRows()
    {
        auto& kind = GetParam();
        // 2024-12-28 23:45 and 2025-01-02 08:05, dates whose texts are among the longest.
        double from = platform::Date::fromTimeIntervalSince1970(1735429500).timeIntervalSinceReferenceDate();
        double to = platform::Date::fromTimeIntervalSince1970(1735805100).timeIntervalSinceReferenceDate();
        if (kind.popupDate)
            m_rows.push_back(FilterPopupDateCell::make("Modified", { "after", "before" }, 1, [](int, double) { }, from));
        if (kind.dateSpans) {
            m_rows.push_back(FilterDateSpanCell::make("Date", false, [](double, double) { }, from, to));
            m_rows.push_back(FilterDateSpanCell::make("Time", true, [](double, double) { }, from, to));
        }
        if (kind.duration)
            m_rows.push_back(TimeInputCell::make("Logout", 15, true, true, [](double) { }, 5400));
        ASSERT_TRUE(show(std::make_shared<platform::NavigationController>(m_screen), { kind.width, 600 }));
        // Added once the window shows, as a person adds a rule: measured with the fonts GTK draws.
        auto rows = m_rows;
        m_screen->extraBuild = [screen = m_screen.get(), rows] { screen->addCells(rows, 0); };
        m_screen->reloadSections();
        ASSERT_TRUE(settle([&] { return widgetFor(*m_rows.back()) && gtk_widget_get_mapped(widgetFor(*m_rows.back())); }));
        ASSERT_TRUE(settleFrame());
    }

    // The controls of a row beside its title, as the person sees them.
    std::vector<platform::View*> controlsOf(TableViewCell& row)
    {
        if (auto* cell = dynamic_cast<FilterPopupDateCell*>(&row))
            return { cell->operatorButton(), cell->datePicker() };
        if (auto* cell = dynamic_cast<FilterDateSpanCell*>(&row))
            return { cell->fromDatePicker(), cell->toDatePicker() };
        if (auto* cell = dynamic_cast<TimeInputCell*>(&row))
            return { cell->timeButton() };
        return {};
    }

    static bool overlap(const graphene_rect_t& a, const graphene_rect_t& b)
    {
        return a.origin.x < b.origin.x + b.size.width && b.origin.x < a.origin.x + a.size.width
            && a.origin.y < b.origin.y + b.size.height && b.origin.y < a.origin.y + a.size.height;
    }

    void expectEveryRowWholeAndApart()
    {
        for (auto& row : m_rows) {
            auto* title = widgetFor(*row->label());
            SCOPED_TRACE(row->label()->text().value_or(""));
            auto* shownRow = widgetFor(*row);
            ASSERT_TRUE(title && shownRow && GTK_IS_LABEL(title));
            EXPECT_FALSE(pango_layout_is_ellipsized(gtk_label_get_layout(GTK_LABEL(title)))) << "the title shows whole";
            // Where every row's title starts: the title column, 16 points in, as the standard row's.
            graphene_point_t origin = GRAPHENE_POINT_INIT(0, 0);
            graphene_point_t start;
            ASSERT_TRUE(gtk_widget_compute_point(title, shownRow, &origin, &start));
            EXPECT_EQ(start.x, 16) << "the title lines up with the other rows' titles";
            EXPECT_LE(gtk_widget_get_height(shownRow), 50) << "the row keeps its height";
            std::vector<GtkWidget*> shown { title };
            for (auto* control : controlsOf(*row)) {
                ASSERT_TRUE(control);
                auto* widget = widgetFor(*control);
                ASSERT_TRUE(widget && gtk_widget_get_mapped(widget));
                shown.push_back(widget);
                // The picker's value shows whole on its button.
                if (auto* button = GTKPresenterTest::findOfType(widget, GTK_TYPE_MENU_BUTTON)) {
                    auto* value = GTKPresenterTest::findOfType(button, GTK_TYPE_LABEL);
                    ASSERT_TRUE(value);
                    EXPECT_FALSE(pango_layout_is_ellipsized(gtk_label_get_layout(GTK_LABEL(value)))) << gtk_label_get_text(GTK_LABEL(value));
                }
            }
            std::vector<graphene_rect_t> bounds;
            for (auto* widget : shown) {
                // What the widget draws: a box holding a button reaches as far as the button.
                graphene_rect_t drawn;
                ASSERT_TRUE(gtk_widget_compute_bounds(widget, shownRow, &drawn));
                for (auto* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child)) {
                    graphene_rect_t inner;
                    if (gtk_widget_get_visible(child) && !GTK_IS_POPOVER(child) && gtk_widget_compute_bounds(child, shownRow, &inner))
                        graphene_rect_union(&drawn, &inner, &drawn);
                }
                EXPECT_GE(drawn.origin.y, 0) << "inside its row";
                EXPECT_LE(drawn.origin.y + drawn.size.height, gtk_widget_get_height(shownRow));
                EXPECT_GE(drawn.origin.x, 0);
                EXPECT_LE(drawn.origin.x + drawn.size.width, gtk_widget_get_width(shownRow));
                bounds.push_back(drawn);
            }
            for (std::size_t first = 0; first < bounds.size(); ++first) {
                for (std::size_t second = first + 1; second < bounds.size(); ++second)
                    EXPECT_FALSE(overlap(bounds[first], bounds[second])) << "controls " << first << " and " << second << " overlap";
            }
        }
    }

    std::shared_ptr<SampleListScreen> m_screen = std::make_shared<SampleListScreen>();
    std::vector<std::shared_ptr<TableViewCell>> m_rows;
};

TEST_P(DateRowsOnGTK, DateAndTimeRowsShowTheirTitlesAndValuesWholeWithoutOverlapping)
{
    showRows();
    if (HasFatalFailure())
        return;
    expectEveryRowWholeAndApart();
}

// A count-down row whose picker offers "Never" and no "Always" (leaving private mode when idle, the
// kiosk's way back home) is off at 0: its row says "Never" as its picker does, and a picker that
// shows only its option control shows nothing of the wheel under it.
class CountDownRowsOnGTK : public GTKPresenterTest {
protected:
    std::string shownValue(TimeInputCell& row)
    {
        auto* button = widgetFor(*row.timeButton());
        auto* label = button ? findOfType(button, GTK_TYPE_LABEL) : nullptr;
        return label ? gtk_label_get_text(GTK_LABEL(label)) : "";
    }

    std::shared_ptr<SampleListScreen> m_screen = std::make_shared<SampleListScreen>();
};

TEST_F(CountDownRowsOnGTK, ARowOfferingOnlyNeverSaysNeverAtZeroAsItsPickerDoes)
{
    struct Case {
        const char* title;
        bool always;
        double seconds;
        std::string shown;
    };
    const std::vector<Case> cases {
        { "Off", false, 0, "Never" },
        { "Never", false, -1, "Never" },
        { "A minute", false, 60, "00:01" },
        { "Always at once", true, 0, "Always" },
    };
    std::vector<std::shared_ptr<TableViewCell>> rows;
    for (auto& row : cases)
        rows.push_back(TimeInputCell::make(row.title, std::nullopt, true, row.always, [](double) { }, row.seconds));
    m_screen->extraBuild = [screen = m_screen.get(), rows] { screen->addCells(rows, 0); };
    ASSERT_TRUE(show(std::make_shared<platform::NavigationController>(m_screen), { 700, 600 }));
    m_screen->reloadSections();
    ASSERT_TRUE(settle([&] { return widgetFor(*rows.back()) && gtk_widget_get_mapped(widgetFor(*rows.back())); }));
    for (std::size_t index = 0; index < cases.size(); ++index) {
        SCOPED_TRACE(cases[index].title);
        auto& row = static_cast<TimeInputCell&>(*rows[index]);
        EXPECT_EQ(shownValue(row), cases[index].shown);
    }

    // The row that is off opens its picker on "Never" alone: the wheel shows only for a time.
    auto& off = static_cast<TimeInputCell&>(*rows.front());
    auto* offButton = widgetFor(*off.timeButton());
    ASSERT_TRUE(offButton);
    mouseClick(offButton, gtk_widget_get_width(offButton) / 2.0, gtk_widget_get_height(offButton) / 2.0);
    TimeInputViewController* picker = nullptr;
    ASSERT_TRUE(settle([&] {
        picker = dynamic_cast<TimeInputViewController*>(window().topmostPresentedViewController());
        return picker && widgetFor(*picker->optionControl()) && gtk_widget_get_mapped(widgetFor(*picker->optionControl()));
    }));
    auto* options = picker->optionControl();
    ASSERT_EQ(options->numberOfSegments(), 2);
    EXPECT_EQ(options->titleForSegment(options->selectedSegmentIndex()), "Never");
    auto wheelShows = [&] {
        auto* wheel = widgetFor(*picker->datePicker());
        return wheel && gtk_widget_get_mapped(wheel);
    };
    ASSERT_TRUE(settleFrame());
    EXPECT_FALSE(wheelShows()) << "nothing of the wheel under the option control";
    options->userSelectSegment(1);
    EXPECT_TRUE(settle(wheelShows)) << "a custom time shows its wheel";
    EXPECT_NE(shownValue(off), "Never");
    options->userSelectSegment(0);
    EXPECT_EQ(off.time(), -1);
    EXPECT_TRUE(settle([&] { return !wheelShows(); }));
    EXPECT_EQ(shownValue(off), "Never");
}

INSTANTIATE_TEST_SUITE_P(Editors, DateRowsOnGTK,
    ::testing::Values(DateRows { "download rule editor", 380, true, false, false },
        DateRows { "start page group filters", 480, false, true, false }, DateRows { "settings column", 700, true, true, true }));

} // namespace
} // namespace vu::test

#endif
