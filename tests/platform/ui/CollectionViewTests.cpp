/*
 * Exercises a collection view and its flow layout: where items land, which cells exist, and how
 * selection, moves, scrolling, context menus and self-sizing behave. The fixtures act as data
 * source and delegate, so a test changes their arrays first, then tells the view through a reload,
 * insert, delete or move, and compares frames, index paths and recorded callbacks. That order
 * matters because the view takes its counts and cells from those arrays when it is told. Expected
 * coordinates follow from the item size, spacing, insets and bounds in force. The last test drives
 * a whole controller screen by its visible texts instead of by index path.
 */
#include "platform/ui/CollectionView.h"
#include "platform/ui/CollectionViewController.h"
#include "platform/ui/CollectionViewFlowLayout.h"
#include "platform/ui/LayoutConstraint.h"

#include "support/ui/ScreenDriver.h"

#include <gtest/gtest.h>

namespace {

using namespace platform;

// A grid of named items that records what the collection view asks and reports.
struct Items : CollectionViewDataSource, CollectionViewDelegate {
    // The outer index is the section and the inner one the row. Tests edit this directly, then
    // announce the change to the view.
    std::vector<std::vector<std::string>> sections;
    // Raised by the cell factory the fixture registers, not by cellForItem, so reused cells don't
    // count.
    int cellsMade = 0;
    // Subtracting endedDisplaying from this gives the number of cells on screen now, as long as
    // the view pairs its calls.
    int displayed = 0;
    int endedDisplaying = 0;
    std::vector<IndexPath> selected;
    std::vector<IndexPath> deselected;
    // While this is empty it differs from any index path, so shouldSelectItem accepts every item.
    std::optional<IndexPath> refusedSelection;
    // When empty, items take the layout's item size; a value applies to all items alike.
    std::optional<Size> size;
    bool movable = true;

    int numberOfSections(CollectionView&) override { return static_cast<int>(sections.size()); }
    int numberOfItems(CollectionView&, int section) override { return static_cast<int>(sections[section].size()); }
    std::shared_ptr<CollectionViewCell> cellForItem(CollectionView& view, IndexPath indexPath) override
    {
        auto cell = view.dequeueReusableCell("cell");
        // A reused cell comes back with its label in place, so a label is added just to a fresh
        // cell. Without the check each reuse would stack another one on top.
        if (cell->contentView().subviews().empty())
            cell->contentView().addSubview(std::make_shared<Label>());
        // The cast is unchecked and relies on the label being the first subview, as the step above
        // makes it.
        static_cast<Label&>(*cell->contentView().subviews()[0]).setText(sections[indexPath.section][indexPath.row]);
        return cell;
    }
    bool canMoveItem(CollectionView&, IndexPath) override { return movable; }
    // The target is an index into the row after the item has been taken out. With a, b, c, d,
    // moving 0 to 2 first leaves b, c, d and then gives b, c, a, d. The name is copied before the
    // erase because the erase would destroy it.
    void moveItem(CollectionView&, IndexPath from, IndexPath to) override
    {
        auto name = sections[from.section][from.row];
        sections[from.section].erase(sections[from.section].begin() + from.row);
        sections[to.section].insert(sections[to.section].begin() + to.row, name);
    }
    std::optional<Size> sizeForItem(CollectionView&, IndexPath) override { return size; }
    void willDisplayCell(CollectionView&, CollectionViewCell&, IndexPath) override { ++displayed; }
    void didEndDisplayingCell(CollectionView&, CollectionViewCell&, IndexPath) override { ++endedDisplaying; }
    bool shouldSelectItem(CollectionView&, IndexPath indexPath) override { return indexPath != refusedSelection; }
    void didSelectItem(CollectionView&, IndexPath indexPath) override { selected.push_back(indexPath); }
    void didDeselectItem(CollectionView&, IndexPath indexPath) override { deselected.push_back(indexPath); }
    // Row 0 of a section offers a menu and other rows return null, so one data set covers both
    // outcomes.
    std::shared_ptr<ContextMenuConfiguration> contextMenuConfiguration(
        CollectionView&, IndexPath indexPath, Point) override
    {
        if (indexPath.row != 0)
            return nullptr;
        auto configuration = std::make_shared<ContextMenuConfiguration>();
        configuration->actionProvider
            = [](const Menu::Children&) { return Menu::make("", { Action::make("Delete") }); };
        return configuration;
    }
};

// Counting starts at zero: itemNames(2) gives "item 0" and "item 1". A count of 0 gives an empty
// list, which makes an empty section rather than no section.
std::vector<std::string> itemNames(int count)
{
    std::vector<std::string> list;
    for (int i = 0; i < count; ++i)
        list.push_back("item " + std::to_string(i));
    return list;
}

struct Grid : ::testing::Test {
    // Declared before the view, so it is destroyed after the view member; the view is handed its
    // plain address.
    Items items;
    std::shared_ptr<CollectionViewFlowLayout> layout = std::make_shared<CollectionViewFlowLayout>();
    std::shared_ptr<CollectionView> view = std::make_shared<CollectionView>(layout);

    // With items of 42 by 26 and gaps of 4, columns start every 46 points and rows every 30. Tests
    // that don't set their own sizes take their expected numbers from this.
    void SetUp() override
    {
        // The factory runs when no spare cell can be reused, which is what makes cellsMade a
        // measure of reuse.
        view->registerCell("cell", [&] {
            ++items.cellsMade;
            return std::make_shared<CollectionViewCell>();
        });
        view->setDataSource(&items);
        view->setDelegate(&items);
        view->setFrame({ {}, { 300, 200 } });
        layout->setItemSize({ 42, 26 });
        layout->setMinimumLineSpacing(4);
        layout->setMinimumInteritemSpacing(4);
    }

    // Reads the text from the cells on screen rather than from the data, in the order of the
    // visible index paths. Each visible item must have a cell, since the pointer is dereferenced
    // unchecked; a cell without text gives an empty string.
    std::vector<std::string> visibleTexts() const
    {
        std::vector<std::string> texts;
        for (auto indexPath : view->indexPathsForVisibleItems())
            texts.push_back(vu::test::ScreenDriver::firstText(*view->cellForItem(indexPath)).value_or(""));
        return texts;
    }
};

TEST_F(Grid, FlowLayoutWrapsLinesAcrossTheScrollDirection)
{
    struct Case {
        const char* name;
        CollectionViewScrollDirection direction;
        Size bounds;
        EdgeInsets inset;
        int count;
        Rect lastItem;
        Size content;
    };
    const Case cases[] = {
        // 46 points per key fit 6 times into 300: 14 keys take 3 rows of 26 with 4 between.
        { "vertical", CollectionViewScrollDirection::Vertical, { 300, 200 }, {}, 14, { { 46, 60 }, { 42, 26 } },
            { 300, 86 } },
        { "vertical with insets", CollectionViewScrollDirection::Vertical, { 300, 200 }, { 10, 10, 10, 10 }, 7,
            { { 10, 40 }, { 42, 26 } }, { 300, 76 } },
        // One line of columns when the height holds one item: the strip scrolls sideways.
        { "horizontal", CollectionViewScrollDirection::Horizontal, { 100, 30 }, {}, 3, { { 92, 0 }, { 42, 26 } },
            { 134, 30 } },
        { "empty", CollectionViewScrollDirection::Vertical, { 300, 200 }, { 10, 10, 10, 10 }, 0, {}, { 300, 20 } },
    };
    for (auto& test : cases) {
        SCOPED_TRACE(test.name);
        // The layout and view are shared by all cases, so each case sets direction, inset and
        // bounds itself and inherits nothing from the one before.
        layout->setScrollDirection(test.direction);
        layout->setSectionInset(test.inset);
        items.sections = { itemNames(test.count) };
        view->setFrame({ {}, test.bounds });
        view->reloadData();
        // The empty case asks for row -1 and expects an empty rectangle. Its content height of 20
        // is the top and bottom insets of 10 alone.
        EXPECT_EQ(view->frameForItem({ 0, test.count - 1 }), test.lastItem);
        EXPECT_EQ(view->contentSize(), test.content);
    }
}

TEST_F(Grid, SectionsFollowEachOtherAndTheDelegateSizesItems)
{
    items.sections = { itemNames(2), itemNames(1) };
    items.size = Size { 140, 30 };
    view->reloadData();
    // The delegate's width of 140 plus the gap of 4 puts the second item at 144; it ends at 284,
    // inside the 300 points.
    EXPECT_EQ(view->frameForItem({ 0, 1 }), (Rect { { 144, 0 }, { 140, 30 } }));
    // The new section starts on its own line right at 30, the height of the first: the line
    // spacing of 4 applies within a section, not between two.
    EXPECT_EQ(view->frameForItem({ 1, 0 }), (Rect { { 0, 30 }, { 140, 30 } }));
    EXPECT_EQ(view->indexPathForItem({ 150, 10 }), (IndexPath { 0, 1 }));
    // The point at 290 lies past the item's right edge at 284, so it belongs to no item.
    EXPECT_EQ(view->indexPathForItem({ 290, 10 }), std::nullopt);
}

TEST_F(Grid, OnlyVisibleItemsHaveCellsAndScrolledOutCellsServeAgain)
{
    items.sections = { itemNames(100) };
    view->layoutIfNeeded();
    // 6 per row, rows 30 apart: 7 rows reach into 200 points.
    EXPECT_EQ(view->visibleCells().size(), 42u);
    // Each visible item needed a cell and nothing was made for the other 58.
    EXPECT_EQ(items.cellsMade, 42);
    view->userScroll({ 0, 120 });
    // Row 3 ends at 116, above the new top edge of 120, so row 4 with item 24 comes first.
    EXPECT_EQ(view->indexPathsForVisibleItems().front(), (IndexPath { 0, 24 }));
    // The window now holds rows 4 to 10, again 42 items. The 24 cells of rows 0 to 3 serve the 24
    // items of rows 7 to 10, so no new cell is made.
    EXPECT_EQ(items.cellsMade, 42);
    EXPECT_EQ(items.displayed - items.endedDisplaying, static_cast<int>(view->visibleCells().size()));
    auto* cell = view->cellForItem({ 0, 30 });
    ASSERT_TRUE(cell);
    EXPECT_EQ(view->indexPathForCell(*cell), (IndexPath { 0, 30 }));
    EXPECT_EQ(cell->superview(), view.get());
    // An item that has scrolled out has no cell, so callers must be ready for null.
    EXPECT_EQ(view->cellForItem({ 0, 0 }), nullptr);
}

// Under single selection a tap replaces the selected item and reports the old one as deselected.
// Under multiple selection a tap adds an item, or removes it when it is already selected.
TEST_F(Grid, TapsSelectOneItemOrToggleUnderMultipleSelection)
{
    items.sections = { itemNames(5) };
    view->layoutIfNeeded();
    view->userTapItem({ 0, 1 });
    view->userTapItem({ 0, 2 });
    EXPECT_EQ(view->indexPathsForSelectedItems(), (std::vector<IndexPath> { { 0, 2 } }));
    EXPECT_EQ(items.deselected, (std::vector<IndexPath> { { 0, 1 } }));
    EXPECT_TRUE(view->cellForItem({ 0, 2 })->isSelected());
    EXPECT_FALSE(view->cellForItem({ 0, 1 })->isSelected());

    // A refused tap must leave the earlier selection alone, so the check with the delegate has to
    // come before anything is deselected.
    items.refusedSelection = IndexPath { 0, 3 };
    view->userTapItem({ 0, 3 });
    EXPECT_EQ(view->indexPathsForSelectedItems(), (std::vector<IndexPath> { { 0, 2 } }));

    view->setAllowsMultipleSelection(true);
    view->userTapItem({ 0, 4 });
    view->userTapItem({ 0, 2 });
    EXPECT_EQ(view->indexPathsForSelectedItems(), (std::vector<IndexPath> { { 0, 4 } }));
    // Neither the refused tap on row 3 nor the second tap on row 2, which deselects, is reported
    // as a selection.
    EXPECT_EQ(items.selected, (std::vector<IndexPath> { { 0, 1 }, { 0, 2 }, { 0, 4 } }));
}

// The selected item is "c" throughout; its row goes from 2 to 3, back to 2, then to 0, and the
// selection ends when "c" itself is deleted.
TEST_F(Grid, SelectionFollowsItsItemThroughInsertsDeletesAndMoves)
{
    items.sections = { { "a", "b", "c", "d" } };
    view->layoutIfNeeded();
    view->selectItem(IndexPath { 0, 2 }, false, CollectionViewScrollPosition::None);

    // The array changes before the view is told, here and in each step below, so the counts the
    // view reads already fit the announced change.
    items.sections[0].insert(items.sections[0].begin(), "new");
    view->insertItems({ { 0, 0 } });
    EXPECT_EQ(view->indexPathsForSelectedItems(), (std::vector<IndexPath> { { 0, 3 } }));
    EXPECT_EQ(visibleTexts(), (std::vector<std::string> { "new", "a", "b", "c", "d" }));

    // Row 1 now holds "a", which stands before "c", so the selected row drops from 3 to 2.
    items.sections[0].erase(items.sections[0].begin() + 1);
    view->deleteItems({ { 0, 1 } });
    EXPECT_EQ(view->indexPathsForSelectedItems(), (std::vector<IndexPath> { { 0, 2 } }));

    // The fixture's own moveItem is called by hand: a move started in code expects the data to be
    // changed by the caller.
    items.moveItem(*view, { 0, 2 }, { 0, 0 });
    view->moveItem({ 0, 2 }, { 0, 0 });
    EXPECT_EQ(view->indexPathsForSelectedItems(), (std::vector<IndexPath> { { 0, 0 } }));
    EXPECT_EQ(visibleTexts(), (std::vector<std::string> { "c", "new", "b", "d" }));
    // The flag on the cells has to agree with the index paths: the cell at row 0 is marked and the
    // one now at row 2 is not.
    EXPECT_TRUE(view->cellForItem({ 0, 0 })->isSelected());
    EXPECT_FALSE(view->cellForItem({ 0, 2 })->isSelected());

    items.sections[0].erase(items.sections[0].begin());
    view->deleteItems({ { 0, 0 } });
    EXPECT_TRUE(view->indexPathsForSelectedItems().empty());
}

// Unlike a move started in code, an interactive one makes the view call moveItem on the data
// source when it ends, so the test leaves the array alone.
TEST_F(Grid, AnInteractiveMovementMovesTheItemToWhereTheFingerEnds)
{
    items.sections = { { "a", "b", "c", "d" } };
    view->layoutIfNeeded();
    ASSERT_TRUE(view->beginInteractiveMovementForItem({ 0, 0 }));
    // One movement runs at a time, so a second start is refused until the first ends or is
    // cancelled.
    EXPECT_FALSE(view->beginInteractiveMovementForItem({ 0, 1 }));
    // The target is given as a point in the view, here the top left corner of row 2, and the view
    // finds the item under it.
    view->updateInteractiveMovementTargetPosition(view->frameForItem({ 0, 2 }).origin);
    // A finger between items keeps the last target.
    view->updateInteractiveMovementTargetPosition({ 295, 5 });
    view->endInteractiveMovement();
    EXPECT_EQ(items.sections[0], (std::vector<std::string> { "b", "c", "a", "d" }));
    EXPECT_EQ(visibleTexts(), items.sections[0]);

    ASSERT_TRUE(view->beginInteractiveMovementForItem({ 0, 0 }));
    view->updateInteractiveMovementTargetPosition(view->frameForItem({ 0, 3 }).origin);
    // Cancelling drops the movement, so the end call that follows finds nothing to finish and the
    // array stays as it was.
    view->cancelInteractiveMovement();
    view->endInteractiveMovement();
    EXPECT_EQ(items.sections[0], (std::vector<std::string> { "b", "c", "a", "d" }));

    // The data source has the first word: when canMoveItem is false, no movement starts.
    items.movable = false;
    EXPECT_FALSE(view->beginInteractiveMovementForItem({ 0, 0 }));
}

// Ten items of 100 with gaps of 4 make a strip of 1036 points, so the offset in a window of 300
// can reach 736 at most.
TEST_F(Grid, ScrollingToAnItemCentresItWithinTheContent)
{
    layout->setScrollDirection(CollectionViewScrollDirection::Horizontal);
    layout->setItemSize({ 100, 30 });
    items.sections = { itemNames(10) };
    view->setFrame({ {}, { 300, 30 } });
    view->layoutIfNeeded();
    view->scrollToItem({ 0, 5 }, CollectionViewScrollPosition::CenteredHorizontally);
    // Item 5 starts at 520 and its middle is at 570; half the window, 150, less gives 420.
    EXPECT_EQ(view->contentOffset(), (Point { 420, 0 }));
    view->scrollToItem({ 0, 9 }, CollectionViewScrollPosition::CenteredHorizontally);
    // Centring item 9 would need 986 - 150 = 836, past the end, so the offset stops at 736.
    EXPECT_EQ(view->contentOffset(), (Point { 1036 - 300, 0 }));
    EXPECT_EQ(view->indexPathsForVisibleItems().back(), (IndexPath { 0, 9 }));
    // With no position given, the view still scrolls to bring an item into sight that is outside
    // the window.
    view->scrollToItem({ 0, 0 }, CollectionViewScrollPosition::None);
    EXPECT_EQ(view->contentOffset(), (Point { 0, 0 }));
}

// A strip scrolled to its end that then grows, or loses items, shows its content from the start
// again: no offset the content no longer reaches is kept.
TEST_F(Grid, AnOffsetPastTheContentSettlesWhenTheViewGrowsOrItemsGo)
{
    layout->setScrollDirection(CollectionViewScrollDirection::Horizontal);
    layout->setItemSize({ 100, 30 });
    items.sections = { itemNames(10) };
    view->setFrame({ {}, { 300, 30 } });
    view->layoutIfNeeded();
    view->scrollToItem({ 0, 9 }, CollectionViewScrollPosition::Right);
    ASSERT_EQ(view->contentOffset(), (Point { 1036 - 300, 0 }));

    view->setFrame({ {}, { 900, 30 } });
    view->layoutIfNeeded();
    // The wider window lowers the largest offset from 736 to 136, and the old offset is pulled
    // back to it.
    EXPECT_EQ(view->contentOffset(), (Point { 1036 - 900, 0 }));
    // Two items take 204 points, less than the 900 of the window, so the only valid offset is 0.
    items.sections = { itemNames(2) };
    view->reloadData();
    EXPECT_EQ(view->contentOffset(), (Point { 0, 0 }));
    EXPECT_EQ(visibleTexts(), (std::vector<std::string> { "item 0", "item 1" }));
    // The offset and the cell's place must settle together; a correct offset with cells laid out
    // for the old one would show a gap.
    EXPECT_EQ(view->cellForItem({ 0, 0 })->frame().minX() - view->contentOffset().x, 0);
}

TEST_F(Grid, ALongPressShowsTheItemsContextMenu)
{
    items.sections = { itemNames(2) };
    view->layoutIfNeeded();
    auto menu = view->userLongPressItem({ 0, 0 });
    ASSERT_TRUE(menu);
    EXPECT_TRUE(menu->elementAtTitlePath(std::vector<std::string_view> { "Delete" }));
    // The delegate returns null for row 1, and that means no menu rather than an empty one.
    EXPECT_FALSE(view->userLongPressItem({ 0, 1 }));
    // Row 5 does not exist, and a long press there must give no menu instead of reading past the
    // data.
    EXPECT_FALSE(view->userLongPressItem({ 0, 5 }));
}

// A strip of items that size themselves: each cell's content is a box of the item's width, 4
// points inside both edges of the content view, and the cell holds a height of 30.
struct WidthItems : CollectionViewDataSource, CollectionViewDelegate {
    // Widths of the inner boxes, not of the cells: with 4 points on both sides a box of 80 gives a
    // cell of 88.
    std::vector<double> widths;
    std::optional<Size> size;
    // Counts requests for measuring as well as for showing, which lets tests tell whether an item
    // was measured again.
    int cellsAsked = 0;

    int numberOfItems(CollectionView&, int) override { return static_cast<int>(widths.size()); }
    std::shared_ptr<CollectionViewCell> cellForItem(CollectionView& view, IndexPath indexPath) override
    {
        ++cellsAsked;
        auto cell = view.dequeueReusableCell("cell");
        auto& content = cell->contentView();
        // The constraints are built once per cell; a reused cell keeps them and just gets a new
        // width below.
        if (content.subviews().empty()) {
            auto box = std::make_shared<View>();
            content.addSubview(box);
            auto tie = [](LayoutItem& first, LayoutAttribute attribute, LayoutItem* second, LayoutAttribute secondAttribute,
                           double constant) {
                LayoutConstraint::make(first, attribute, LayoutRelation::Equal, second, secondAttribute, 1, constant)
                    ->setActive(true);
            };
            // This tie comes first because the code below takes the box's first constraint to be
            // its width. The 0 is a placeholder until then.
            tie(*box, LayoutAttribute::Width, nullptr, LayoutAttribute::NotAnAttribute, 0);
            tie(*box, LayoutAttribute::Left, &content, LayoutAttribute::Left, 4);
            tie(*box, LayoutAttribute::Right, &content, LayoutAttribute::Right, -4);
            tie(*cell, LayoutAttribute::Height, nullptr, LayoutAttribute::NotAnAttribute, 30);
        }
        // Set on each request, fresh or reused, or the cell would be measured with the width of
        // the item it served before.
        content.subviews()[0]->constraints()[0]->setConstant(widths[indexPath.row]);
        return cell;
    }
    std::optional<Size> sizeForItem(CollectionView&, IndexPath) override { return size; }
};

struct SelfSizingStrip : ::testing::Test {
    WidthItems items;
    int cellsMade = 0;
    std::shared_ptr<CollectionViewFlowLayout> layout = std::make_shared<CollectionViewFlowLayout>();
    std::shared_ptr<CollectionView> view = std::make_shared<CollectionView>(layout);

    void SetUp() override
    {
        view->registerCell("cell", [&] {
            ++cellsMade;
            return std::make_shared<CollectionViewCell>();
        });
        // Fitted cells are 30 high and at least 8 wide, so a measured size can't be mistaken for
        // this 60 by 20.
        layout->setItemSize({ 60, 20 });
        // An estimate other than zero is what switches self-sizing on; the zero-estimate case
        // below shows the opposite.
        layout->setEstimatedItemSize({ 60, 20 });
        layout->setMinimumLineSpacing(0);
        layout->setScrollDirection(CollectionViewScrollDirection::Horizontal);
        items.widths = { 80, 200, 10, 100 };
        view->setDataSource(&items);
        view->setDelegate(&items);
        view->setFrame({ {}, { 300, 40 } });
    }

    // Asks for the frames of all items, on screen or not, so sizes beyond the window are checked
    // too.
    std::vector<Size> itemSizes() const
    {
        std::vector<Size> sizes;
        for (int item = 0; item < view->numberOfItems(0); ++item)
            sizes.push_back(view->frameForItem({ 0, item }).size);
        return sizes;
    }
};

TEST_F(SelfSizingStrip, ItemsArePlacedAtTheirCellsFittedSizes)
{
    view->layoutIfNeeded();
    // The fitted widths are 88, 208, 18 and 108. With no spacing the items start at 0, 88, 296 and
    // 314, and the content ends at 422.
    EXPECT_EQ(view->frameForItem({ 0, 0 }), (Rect { { 0, 0 }, { 88, 30 } }));
    EXPECT_EQ(view->frameForItem({ 0, 1 }), (Rect { { 88, 0 }, { 208, 30 } }));
    EXPECT_EQ(view->frameForItem({ 0, 3 }), (Rect { { 314, 0 }, { 108, 30 } }));
    EXPECT_EQ(view->contentSize(), (Size { 422, 40 }));
    // The shown cells are laid out at those sizes, their boxes as wide as asked.
    auto* second = view->cellForItem({ 0, 1 });
    ASSERT_TRUE(second);
    EXPECT_EQ(second->contentView().subviews()[0]->frame().width(), 200);
    // One cell served every measure and then went on screen: three cells for three shown items.
    EXPECT_EQ(view->indexPathsForVisibleItems().size(), 3u);
    EXPECT_EQ(cellsMade, 3);

    // Scrolling and later passes reuse the sizes: the scrolled-in item is asked for its cell once.
    int asked = items.cellsAsked;
    view->userScroll({ 100, 0 });
    view->setNeedsLayout();
    view->layoutIfNeeded();
    // The window from 100 to 400 brings in item 3, which starts at 314. Its one request is for
    // showing it; its size was already known, and the forced layout pass asks for nothing more.
    EXPECT_EQ(items.cellsAsked, asked + 1);
}

TEST_F(SelfSizingStrip, AZeroEstimateOrTheDelegatesSizeMeasuresNothing)
{
    struct Case {
        const char* name;
        Size estimate;
        std::optional<Size> delegateSize;
        Size expected;
    };
    const Case cases[] = {
        { "zero estimate", {}, std::nullopt, { 60, 20 } },
        { "the delegate's size", { 60, 20 }, Size { 50, 10 }, { 50, 10 } },
    };
    for (auto& test : cases) {
        SCOPED_TRACE(test.name);
        layout->setEstimatedItemSize(test.estimate);
        items.size = test.delegateSize;
        items.cellsAsked = 0;
        view->reloadData();
        EXPECT_EQ(itemSizes(), std::vector<Size>(4, test.expected));
        // All four items fit in the 300 points in both cases, so any request beyond one per shown
        // item would come from measuring.
        EXPECT_EQ(items.cellsAsked, static_cast<int>(view->indexPathsForVisibleItems().size())) << "only shown cells";
    }
}

TEST_F(SelfSizingStrip, ItemsAreMeasuredAgainWhenTheirDataIsReloadedOrMoves)
{
    struct Case {
        const char* name;
        std::function<void(CollectionView&, WidthItems&)> change;
        std::vector<double> widths;
    };
    const Case cases[] = {
        { "a change not announced keeps the sizes", [](CollectionView& view, WidthItems& items) {
             // The view keeps measured sizes until it is told of a change, so a layout pass alone
             // still gives the old widths.
             items.widths = { 10, 10, 10, 10 };
             view.setNeedsLayout();
             view.layoutIfNeeded();
         }, { 80, 200, 10, 100 } },
        { "reloaded data", [](CollectionView& view, WidthItems& items) {
             items.widths = { 20, 30, 40, 50 };
             view.reloadData();
         }, { 20, 30, 40, 50 } },
        { "a reloaded item, the others kept", [](CollectionView& view, WidthItems& items) {
             // All widths in the data change but only row 1 is reloaded, so the result mixes the
             // new 30 with the old 80, 10 and 100.
             items.widths = { 20, 30, 40, 50 };
             view.reloadItems({ { 0, 1 } });
         }, { 80, 30, 10, 100 } },
        { "an inserted item", [](CollectionView& view, WidthItems& items) {
             items.widths.insert(items.widths.begin(), 5);
             view.insertItems({ { 0, 0 } });
         }, { 5, 80, 200, 10, 100 } },
        { "a deleted item", [](CollectionView& view, WidthItems& items) {
             items.widths.erase(items.widths.begin());
             view.deleteItems({ { 0, 0 } });
         }, { 200, 10, 100 } },
        { "a moved item", [](CollectionView& view, WidthItems& items) {
             // The data already has the new order when the move is announced.
             items.widths = { 200, 80, 10, 100 };
             view.moveItem({ 0, 0 }, { 0, 1 });
         }, { 200, 80, 10, 100 } },
    };
    for (auto& test : cases) {
        SCOPED_TRACE(test.name);
        // Each case starts from the same data with freshly measured sizes, whatever the case
        // before it left behind.
        items.widths = { 80, 200, 10, 100 };
        view->reloadData();
        test.change(*view, items);
        std::vector<Size> expected;
        for (auto width : test.widths)
            expected.push_back({ width + 8, 30 });
        EXPECT_EQ(itemSizes(), expected);
    }
}

// A picker screen of icon buttons, driven as a person would.
class IconGrid : public CollectionViewController {
public:
    std::vector<std::string> icons { "gear", "star", "heart" };
    // Stays empty until an item is selected, so the test can tell that the tap reached
    // didSelectItem.
    std::optional<std::string> chosen;

    // The button is added in the factory, so any dequeued cell already has it and cellForItem
    // needs no check for an empty content view.
    void viewDidLoad() override
    {
        collectionView().registerCell("cell", [] {
            auto cell = std::make_shared<CollectionViewCell>();
            cell->contentView().addSubview(std::make_shared<Button>());
            return cell;
        });
    }
    int numberOfItems(CollectionView&, int) override { return static_cast<int>(icons.size()); }
    std::shared_ptr<CollectionViewCell> cellForItem(CollectionView& view, IndexPath indexPath) override
    {
        auto cell = view.dequeueReusableCell("cell");
        static_cast<Button&>(*cell->contentView().subviews()[0]).setTitle(icons[indexPath.row]);
        return cell;
    }
    void didSelectItem(CollectionView&, IndexPath indexPath) override { chosen = icons[indexPath.row]; }
};

TEST(CollectionScreen, APersonReadsAndTapsItsItems)
{
    auto screen = std::make_shared<IconGrid>();
    vu::test::ScreenDriver driver(screen);
    EXPECT_EQ(driver.visibleItemTexts(), (std::vector<std::string> { "gear", "star", "heart" }));
    // The driver finds the item by its shown title; the tap must select the item even though a
    // button fills that role inside the cell.
    driver.tapItem("star");
    EXPECT_EQ(screen->chosen, "star");
    EXPECT_EQ(screen->collectionView().indexPathsForSelectedItems(), (std::vector<IndexPath> { { 0, 1 } }));
}

} // namespace
