/*
 * Tests the popup menu from the records that describe its items to the report of what was chosen.
 * Most tests present a menu from a bare view controller, let the screen driver settle, and then
 * tap rows or press keys; the menu's completion closure appends the row and option to a list that
 * the tests read. A manual clock controls the delayed scroll, and a listener counts haptic
 * feedback. Heights, picture sizes and the reading of records are checked without presenting
 * anything.
 */
#include "ui/menus/PopupMenuController.h"

#include "support/ui/ScreenDriver.h"

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/ImageRendering.h"
#include "platform/runloop/ManualClock.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImpactFeedbackGenerator.h"
#include "platform/ui/SegmentedControl.h"
#include "ui/tables/ColorLabelSelectionCell.h"

#include <gtest/gtest.h>

namespace vu {
namespace {

using namespace std::chrono_literals;
using test::ScreenDriver;

// Holds the presenter, the driver and the records of choices and feedback. Tests go through
// open(), which wires the menu's report to m_results.
class PopupMenu : public ::testing::Test {
protected:
    PopupMenu()
    {
        // The listener is shared by the whole process and captures this fixture, so the destructor
        // has to remove it before the fixture is gone.
        platform::ImpactFeedbackGenerator::setListener([this](auto) { ++m_impacts; });
    }
    ~PopupMenu() override { platform::ImpactFeedbackGenerator::setListener({}); }

    // A selection of -1 marks no row. Title and options are left out unless given, and without
    // options a plain row's choice is reported with no option.
    std::shared_ptr<PopupMenuController> open(std::vector<PopupItem> items, int selection = -1,
        std::optional<std::string> title = std::nullopt, std::optional<std::vector<std::string>> options = std::nullopt)
    {
        auto menu = PopupMenuController::present(std::move(items), std::move(title), std::move(options), std::nullopt,
            m_anchor, std::nullopt, *m_presenter, selection, [this](int row, std::optional<int> option) {
                m_results.push_back({ row, option });
            });
        // The presentation has to finish before cells can be asked for.
        m_driver.settle();
        return menu;
    }

    static std::vector<PopupItem> titled(int count)
    {
        std::vector<PopupItem> items;
        for (int i = 0; i < count; ++i)
            items.push_back(PopupItem::titled("Item " + std::to_string(i)));
        return items;
    }

    // The members are made in this order: the clock is there before any screen that might use it,
    // and the presenter before the driver, which is built from it.
    platform::ManualClock m_clock;
    std::shared_ptr<platform::ViewController> m_presenter = std::make_shared<platform::ViewController>();
    ScreenDriver m_driver { m_presenter };
    std::shared_ptr<platform::View> m_anchor = std::make_shared<platform::View>(platform::Rect { { 10, 10 }, { 40, 40 } });
    std::vector<std::pair<int, std::optional<int>>> m_results;
    int m_impacts { 0 };
};

// Rows are 44 points high. Three rows take 3 * 44 = 132, ten would take 440 and start at half of
// that, 220, and an empty menu still gets the height of one row.
TEST_F(PopupMenu, StartsAtItsMeasuredHeightHalvedForLongMenus)
{
    PopupMenuController empty;
    EXPECT_EQ(empty.defaultPreferredContentSize()->height, 44);
    PopupMenuController ten;
    ten.setItems(titled(10));
    EXPECT_EQ(ten.defaultPreferredContentSize()->height, 220);
    PopupMenuController three;
    three.setItems(titled(3));
    EXPECT_EQ(three.defaultPreferredContentSize()->height, 132);
}

TEST_F(PopupMenu, AValidSelectionIsMarkedAndScrolledToOnce)
{
    auto menu = open(titled(30), 25);
    auto& table = menu->tableView();
    // Once shown, the menu asks for the full height of its content, unlike the halved height it
    // starts with.
    EXPECT_EQ(menu->preferredContentSize().height, table.contentSize().height);
    EXPECT_EQ(table.contentOffset().y, 0);
    // The scroll waits for a short delay after layout, so the offset is still 0 until the clock
    // moves.
    m_clock.advance(0.1s);
    double scrolled = table.contentOffset().y;
    EXPECT_GT(scrolled, 0);
    // Back at the top, a new layout and twice the earlier wait would bring the scroll again if it
    // were tied to each layout.
    table.setContentOffset({ 0, 0 });
    menu->view().setNeedsLayout();
    m_driver.settle();
    m_clock.advance(0.2s);
    EXPECT_EQ(table.contentOffset().y, 0) << "the scroll to the selection happens once";
    ASSERT_TRUE(table.cellForRow({ 0, 0 }));
    EXPECT_EQ(table.cellForRow({ 0, 0 })->accessoryType(), platform::TableViewCellAccessoryType::None);
}

TEST_F(PopupMenu, ASelectionOutsideTheRowsMarksNothing)
{
    // With three rows the valid selections are 0 to 2, so 3 is the first one past the end.
    for (int selection : { -1, 3 }) {
        auto items = titled(3);
        // An item's own flag marks it independently of the selection passed in, so row 1 carries
        // the only checkmark looked for here.
        items[1].selected = true;
        auto menu = open(items, selection);
        auto& table = menu->tableView();
        EXPECT_EQ(table.cellForRow({ 0, 0 })->accessoryType(), platform::TableViewCellAccessoryType::None);
        EXPECT_EQ(table.cellForRow({ 0, 1 })->accessoryType(), platform::TableViewCellAccessoryType::Checkmark);
        // The presenter must be free again before the next round presents its menu.
        m_presenter->dismiss(false);
    }
}

TEST_F(PopupMenu, AChoiceClosesTheMenuThenRunsTheHandlerThenReportsTheRow)
{
    std::vector<std::string> order;
    auto items = titled(3);
    // Notes what is presented at the moment the handler runs; "closed" proves that the menu was
    // gone by then.
    items[2].handler = [&] { order.push_back(m_presenter->presentedViewController() ? "open" : "closed"); };
    auto menu = open(items, 1);
    menu->tableView().userTapRow({ 0, 2 });
    m_driver.settle();
    EXPECT_EQ(order, std::vector<std::string> { "closed" });
    ASSERT_EQ(m_results.size(), 1u);
    EXPECT_EQ(m_results[0].first, 2);
    EXPECT_EQ(m_results[0].second, std::nullopt);
    // The chosen row 2 differs from the marked row 1, which is what earns the one impact.
    EXPECT_EQ(m_impacts, 1);

    menu = open(titled(3), 1);
    menu->tableView().userTapRow({ 0, 1 });
    EXPECT_EQ(m_impacts, 1) << "choosing the marked row again gives no feedback";
    // The choice is reported all the same, although nothing changed.
    EXPECT_EQ(m_results.size(), 2u);
}

TEST_F(PopupMenu, SeparatorsAndDisabledRowsCannotBeChosen)
{
    // An item with nothing set is a separator: a grey line one point high, which still takes up a
    // row index.
    std::vector<PopupItem> items { PopupItem::titled("One"), PopupItem {}, PopupItem { .title = "Off", .disabled = true } };
    auto menu = open(items);
    auto& table = menu->tableView();
    EXPECT_EQ(menu->heightForRow(table, { 0, 1 }), 1);
    EXPECT_EQ(table.cellForRow({ 0, 1 })->contentView().backgroundColor(), platform::Color::systemGray4());
    EXPECT_EQ(table.cellForRow({ 0, 0 })->separatorInset(), platform::EdgeInsets {}) << "the line above a separator runs full width";
    EXPECT_EQ(table.cellForRow({ 0, 2 })->contentView().alpha(), 0.4);
    // Neither tap may report a row or close the menu.
    table.userTapRow({ 0, 1 });
    table.userTapRow({ 0, 2 });
    m_driver.settle();
    EXPECT_TRUE(m_results.empty());
    EXPECT_EQ(m_presenter->presentedViewController(), menu.get());
}

TEST_F(PopupMenu, TwoLineTitlesBecomeSubtitleRowsAndLineBreaksMakeRowsSelfSizing)
{
    // Exactly two lines split into title and detail. With three lines the text stays whole in the
    // title label.
    std::vector<PopupItem> items { PopupItem::titled("Name\nDetail"), PopupItem::titled("One\nTwo\nThree") };
    items[0].detailLineCount = 2;
    items[0].lineBreakAtCharacters = true;
    auto menu = open(items, -1, "Choose\na tab");
    auto& table = menu->tableView();
    auto* subtitle = table.cellForRow({ 0, 0 });
    ASSERT_EQ(subtitle->style(), platform::TableViewCellStyle::Subtitle);
    EXPECT_EQ(subtitle->textLabel().text(), "Name");
    EXPECT_EQ(subtitle->detailTextLabel()->text(), "Detail");
    EXPECT_EQ(subtitle->detailTextLabel()->numberOfLines(), 2);
    EXPECT_EQ(subtitle->detailTextLabel()->lineBreakMode(), platform::LineBreakMode::ByCharWrapping);
    EXPECT_EQ(table.cellForRow({ 0, 1 })->textLabel().text(), "One\nTwo\nThree");
    EXPECT_TRUE(menu->showsDetails());
    // Fixed heights would cut the wrapped text off, so the rows are measured by the table.
    EXPECT_EQ(menu->heightForRow(table, { 0, 0 }), platform::kTableViewAutomaticDimension);
    auto* titleView = dynamic_cast<platform::Label*>(menu->navigationItem().titleView().get());
    ASSERT_TRUE(titleView);
    EXPECT_EQ(titleView->numberOfLines(), 2);
    // A title with a line break is shown by a label of two lines, set as the navigation item's
    // title view.
    EXPECT_EQ(titleView->frame().size, (platform::Size { 320, 44 }));
}

TEST_F(PopupMenu, IconsFallBackThroughTheirNamesToTheDefaultIcon)
{
    // The list of missing symbols is global, so it is emptied again at the end to keep other tests
    // from losing these icons.
    platform::Image::setMissingSystemSymbols({ "no.such.one", "no.such.two", "no.default" });
    // The names are tried in order: the first item finds its second name, the next runs out of
    // names and takes the default, and the last has a missing default too and shows no icon.
    std::vector<PopupItem> items {
        PopupItem { .title = "Second", .icon = std::vector<std::string> { "no.such.one", "star" } },
        PopupItem { .title = "Default", .icon = std::vector<std::string> { "no.such.one", "no.such.two" }, .defaultIcon = "trash" },
        PopupItem { .title = "None", .icon = std::vector<std::string> { "no.such.one" }, .defaultIcon = "no.default" },
    };
    auto menu = open(items);
    auto& table = menu->tableView();
    EXPECT_EQ(table.cellForRow({ 0, 0 })->imageView().image()->name(), "star");
    EXPECT_EQ(table.cellForRow({ 0, 1 })->imageView().image()->name(), "trash");
    EXPECT_FALSE(table.cellForRow({ 0, 2 })->imageView().image());
    platform::Image::setMissingSystemSymbols({});
}

TEST_F(PopupMenu, AFittedPictureKeepsItsPixels)
{
    // A logo of 72 by 72 red pixels, as a search engine's icon arrives.
    auto bitmap = *platform::Bitmap::create(72, 72, 1);
    for (int y = 0; y < 72; ++y) {
        for (int x = 0; x < 72; ++x)
            bitmap->setPixel(x, y, { 255, 0, 0, 255 });
    }
    std::shared_ptr<const platform::Bitmap> pixels = std::move(bitmap);
    auto menu = open({ PopupItem { .title = "Engine", .image = platform::imageFromBitmap(pixels) } });
    auto shown = menu->tableView().cellForRow({ 0, 0 })->imageView().image();
    ASSERT_TRUE(shown);
    // The 72 pixels at scale 1 are 72 points, which are halved to fit into 36.
    EXPECT_EQ(shown->size(), (platform::Size { 36, 36 }));
    auto drawn = platform::bitmapForImage(*shown, shown->scale());
    ASSERT_TRUE(drawn);
    // The middle pixel is compared because resampling could blend those at the edge.
    EXPECT_EQ((*drawn)->pixel((*drawn)->pixelWidth() / 2, (*drawn)->pixelHeight() / 2), (platform::Bitmap::Pixel { 255, 0, 0, 255 }));
}

TEST(PopupMenuImages, LargePicturesAreFittedIntoThirtySixPoints)
{
    struct Case {
        platform::Size size;
        platform::Size fitted;
    };
    // The longer side is brought down to 36 and the other follows: 100 by 50 becomes 36 by 18.
    // Smaller pictures are not enlarged. Fractions are cut off: 72 by 90 is scaled by 0.4, and its
    // width of 28.8 becomes 28.
    for (auto [size, fitted] : { Case { { 100, 50 }, { 36, 18 } }, Case { { 20, 80 }, { 9, 36 } },
             Case { { 30, 30 }, { 30, 30 } }, Case { { 72, 90 }, { 28, 36 } } })
        EXPECT_EQ(popupImageSize(size), fitted) << size.width << "x" << size.height;
}

TEST_F(PopupMenu, OptionsAndColourLabelsReportTheirChoice)
{
    std::vector<PopupItem> items { PopupItem { .title = "Colour", .labelColorItem = true }, PopupItem::titled("Plain") };
    auto menu = open(items, -1, std::nullopt, std::vector<std::string> { "A", "B" });
    auto& right = menu->navigationItem().rightBarButtonItems();
    ASSERT_EQ(right.size(), 1u);
    auto* options = dynamic_cast<platform::SegmentedControl*>(right[0]->customView().get());
    ASSERT_TRUE(options);
    // Switching the option is remembered but neither closes the menu nor reports a choice; the
    // single result below comes from the colour row.
    options->userSelectSegment(1);
    EXPECT_EQ(menu->selectedOption(), 1);

    auto* colours = dynamic_cast<ColorLabelSelectionCell*>(menu->tableView().cellForRow({ 0, 0 }));
    ASSERT_TRUE(colours);
    EXPECT_EQ(colours->segmentedControl()->numberOfSegments(), 10);
    colours->segmentedControl()->userSelectSegment(8);
    m_driver.settle();
    ASSERT_EQ(m_results.size(), 1u);
    // The colour row reports its segment less one, so segment 8 gives 7, and this takes the place
    // of option 1 chosen above.
    EXPECT_EQ(m_results[0], (std::pair<int, std::optional<int>> { 0, 7 }));
}

TEST_F(PopupMenu, TheKeyboardChoosesAndCloses)
{
    int dismissals = 0;
    auto menu = open(titled(3));
    menu->setDismissedHandler([&] { ++dismissals; });
    // Keys go to the first responder, so the menu must become it before any key is pressed.
    ASSERT_TRUE(menu->becomeFirstResponder());
    m_driver.pressKey(platform::kKeyInputEscape);
    EXPECT_EQ(m_presenter->presentedViewController(), nullptr);
    EXPECT_EQ(dismissals, 1);
    // Escape closes the menu and runs the dismissed handler, but it is not a choice.
    EXPECT_TRUE(m_results.empty());

    menu = open(titled(3));
    ASSERT_TRUE(menu->becomeFirstResponder());
    // With nothing selected, the first press goes to row 0 and the second to row 1, which Return
    // then chooses.
    m_driver.pressKey(platform::kKeyInputDownArrow);
    m_driver.pressKey(platform::kKeyInputDownArrow);
    m_driver.pressKey("\r");
    ASSERT_EQ(m_results.size(), 1u);
    EXPECT_EQ(m_results[0].first, 1);
}

TEST(PopupItems, RecordsBecomeItems)
{
    // The icon text is split at its comma into names to try in turn. The number 1 is enough to
    // disable a row, though not to select one, as the second record shows.
    platform::Dictionary record { { "title", "Open" }, { "icon", "a,b" }, { "selected", true }, { "disabled", 1 },
        { "labelColorItem", "" }, { "detailLineCount", 3 } };
    auto item = PopupItem::fromDictionary(record);
    EXPECT_EQ(item.title, "Open");
    EXPECT_EQ(item.icon, (std::vector<std::string> { "a", "b" }));
    EXPECT_EQ(item.selected, true);
    EXPECT_TRUE(item.disabled);
    EXPECT_TRUE(item.labelColorItem);
    EXPECT_EQ(item.detailLineCount, 3);
    // In a list of icons, entries that are not text are dropped and the others keep their order.
    auto loose = PopupItem::fromDictionary({ { "selected", 1 }, { "icon", platform::Array { "x", 4, "y" } } });
    EXPECT_FALSE(loose.title);
    EXPECT_FALSE(loose.selected) << "only a Bool marks a row";
    EXPECT_EQ(loose.icon, (std::vector<std::string> { "x", "y" }));
}

} // namespace
} // namespace vu
