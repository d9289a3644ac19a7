#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/TableView.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace platform;

// A table of named rows that records what the table asks and reports.
struct Rows : TableViewDataSource, TableViewDelegate {
    std::vector<std::vector<std::string>> sections;
    int cellsMade = 0;
    std::vector<IndexPath> selected;
    std::vector<IndexPath> deselected;
    std::vector<IndexPath> displayed;
    std::map<IndexPath, double> heights;
    std::map<IndexPath, double> estimates;
    // How often each row's height was asked.
    std::map<IndexPath, int> heightsAsked;
    std::optional<IndexPath> redirectMovesTo;
    std::map<int, std::string> headerTitles;
    std::map<int, std::shared_ptr<View>> headerViews;
    std::map<int, std::string> footerTitles;
    std::map<int, std::shared_ptr<View>> footerViews;

    int numberOfSections(TableView&) override { return static_cast<int>(sections.size()); }
    int numberOfRows(TableView&, int section) override { return static_cast<int>(sections[section].size()); }
    std::shared_ptr<TableViewCell> cellForRow(TableView& table, IndexPath indexPath) override
    {
        auto cell = table.dequeueReusableCell("row");
        if (!cell) {
            ++cellsMade;
            cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "row");
        }
        cell->textLabel().setText(sections[indexPath.section][indexPath.row]);
        return cell;
    }
    std::optional<std::string> titleForHeader(TableView&, int section) override
    {
        auto found = headerTitles.find(section);
        return found == headerTitles.end() ? std::nullopt : std::optional(found->second);
    }
    std::optional<std::string> titleForFooter(TableView&, int section) override
    {
        auto found = footerTitles.find(section);
        return found == footerTitles.end() ? std::nullopt : std::optional(found->second);
    }
    std::shared_ptr<View> viewForFooter(TableView&, int section) override
    {
        auto found = footerViews.find(section);
        return found == footerViews.end() ? nullptr : found->second;
    }
    std::shared_ptr<View> viewForHeader(TableView&, int section) override
    {
        auto found = headerViews.find(section);
        return found == headerViews.end() ? nullptr : found->second;
    }
    bool canMoveRow(TableView&, IndexPath) override { return true; }
    void moveRow(TableView&, IndexPath from, IndexPath to) override
    {
        auto name = sections[from.section][from.row];
        sections[from.section].erase(sections[from.section].begin() + from.row);
        sections[to.section].insert(sections[to.section].begin() + to.row, name);
    }
    void commitEditingStyle(TableView& table, TableViewCellEditingStyle, IndexPath indexPath) override
    {
        sections[indexPath.section].erase(sections[indexPath.section].begin() + indexPath.row);
        table.deleteRows({ indexPath });
    }
    double heightForRow(TableView&, IndexPath indexPath) override
    {
        ++heightsAsked[indexPath];
        auto found = heights.find(indexPath);
        return found == heights.end() ? kTableViewAutomaticDimension : found->second;
    }
    double estimatedHeightForRow(TableView&, IndexPath indexPath) override
    {
        auto found = estimates.find(indexPath);
        return found == estimates.end() ? kTableViewAutomaticDimension : found->second;
    }
    void willDisplayCell(TableView&, TableViewCell&, IndexPath indexPath) override { displayed.push_back(indexPath); }
    void didSelectRow(TableView&, IndexPath indexPath) override { selected.push_back(indexPath); }
    void didDeselectRow(TableView&, IndexPath indexPath) override { deselected.push_back(indexPath); }
    IndexPath targetIndexPathForMove(TableView&, IndexPath, IndexPath proposed) override { return redirectMovesTo.value_or(proposed); }
};

std::vector<std::string> rowNames(int count)
{
    std::vector<std::string> list;
    for (int i = 0; i < count; ++i)
        list.push_back("row " + std::to_string(i));
    return list;
}

struct Table : ::testing::Test {
    Rows rows;
    std::shared_ptr<TableView> table = std::make_shared<TableView>();

    void SetUp() override
    {
        table->setDataSource(&rows);
        table->setDelegate(&rows);
        table->setFrame({ {}, { 320, 440 } });
    }

    std::vector<std::string> visibleTexts() const
    {
        std::vector<std::string> texts;
        for (auto* cell : table->visibleCells())
            texts.push_back(cell->textLabel().text().value_or(""));
        return texts;
    }
};

TEST_F(Table, MakesCellsOnlyForVisibleRowsAndReusesThemWhenScrolling)
{
    rows.sections = { rowNames(100) };
    table->reloadData();
    // 440 points of 44-point rows.
    EXPECT_EQ(table->visibleCells().size(), 10u);
    EXPECT_EQ(rows.cellsMade, 10);
    EXPECT_EQ(table->cellForRow({ 0, 50 }), nullptr);

    table->scrollToRow({ 0, 50 }, TableViewScrollPosition::Top);
    EXPECT_EQ(visibleTexts().front(), "row 50");
    EXPECT_EQ(rows.cellsMade, 10);
    ASSERT_NE(table->cellForRow({ 0, 50 }), nullptr);
    EXPECT_EQ(table->indexPathForCell(*table->cellForRow({ 0, 50 })), (IndexPath { 0, 50 }));

    // Scrolling the least distance brings a row below into view at the bottom.
    table->scrollToRow({ 0, 70 }, TableViewScrollPosition::None);
    EXPECT_EQ(visibleTexts().back(), "row 70");
}

// A table scrolled while it was short (a screen that appears in a popover before the popover takes
// the screen's size) comes back within its rows once it is tall enough: its top rows are not left
// hidden above an offset that nothing can scroll back to.
TEST_F(Table, ATableThatGrowsKeepsItsOffsetWithinItsRows)
{
    rows.sections = { rowNames(5) };
    table->setFrame({ {}, { 320, 100 } });
    table->reloadData();
    table->scrollToRow({ 0, 4 }, TableViewScrollPosition::Middle);
    ASSERT_EQ(table->contentOffset().y, 5 * 44 - 100);

    table->setFrame({ {}, { 320, 180 } });
    table->layoutIfNeeded();
    EXPECT_EQ(table->contentOffset().y, 5 * 44 - 180) << "scrolled to its end, as far as it goes";
    table->setFrame({ {}, { 320, 440 } });
    table->layoutIfNeeded();
    EXPECT_EQ(table->contentOffset().y, 0);
    EXPECT_EQ(visibleTexts().front(), "row 0");

    // A person's drag may pull past the end: laying out meanwhile leaves it there.
    table->setFrame({ {}, { 320, 100 } });
    table->layoutIfNeeded();
    table->beginDragging();
    table->dragTo({ 0, 5 * 44 - 100 + 30 });
    table->layoutIfNeeded();
    EXPECT_EQ(table->contentOffset().y, 5 * 44 - 100 + 30);
    table->endDragging();
}

TEST_F(Table, RowHeightsComeFromTheDelegateAndZeroHeightRowsStayAddressable)
{
    rows.sections = { rowNames(3), {}, rowNames(2) };
    rows.heights[{ 0, 1 }] = 2;
    rows.heights[{ 2, 0 }] = 100;
    table->reloadData();
    EXPECT_EQ(table->numberOfSections(), 3);
    EXPECT_EQ(table->numberOfRows(1), 0);
    EXPECT_EQ(table->rectForRow({ 0, 1 }), (Rect { { 0, 44 }, { 320, 2 } }));
    EXPECT_EQ(table->rectForRow({ 2, 0 }).height(), 100);
    EXPECT_EQ(table->rectForRow({ 2, 1 }).minY(), 190);
    EXPECT_EQ(table->contentSize().height, 234);
}

// Section headers show as views of the table, so every presenter draws them: a title as a label
// within the rows' margins, the delegate's own view across the table, each above its rows.
TEST_F(Table, SectionHeadersShowTheirTitleOrTheDelegatesViewAboveTheirRows)
{
    auto headerLabels = [&] {
        std::vector<std::pair<std::string, Rect>> labels;
        for (auto& view : table->subviews()) {
            if (auto* label = dynamic_cast<Label*>(view.get()))
                labels.emplace_back(label->text().value_or(""), label->frame());
        }
        return labels;
    };
    rows.sections = { rowNames(2), rowNames(1), rowNames(1) };
    // The delegate's view wins over a title of the same section.
    rows.headerTitles = { { 0, "First" }, { 1, "Second" }, { 2, "Third" } };
    auto own = std::make_shared<View>();
    rows.headerViews = { { 1, own } };
    table->layoutIfNeeded();

    auto labels = headerLabels();
    ASSERT_EQ(labels.size(), 2U);
    EXPECT_EQ(labels[0].first, "First");
    EXPECT_EQ(labels[1].first, "Third");
    EXPECT_EQ(labels[0].second.minY(), 0);
    EXPECT_GT(labels[0].second.minX(), 0);
    EXPECT_EQ(labels[0].second.maxY(), table->rectForRow({ 0, 0 }).minY());
    EXPECT_EQ(labels[1].second.maxY(), table->rectForRow({ 2, 0 }).minY());
    EXPECT_EQ(own->superview(), table.get());
    EXPECT_EQ(own->frame().width(), 320);
    EXPECT_EQ(own->frame().maxY(), table->rectForRow({ 1, 0 }).minY());

    // Headers follow the sections when they change; no old one stays behind.
    rows.sections = { rowNames(1) };
    rows.headerTitles = { { 0, "Only" } };
    rows.headerViews.clear();
    table->reloadData();
    labels = headerLabels();
    ASSERT_EQ(labels.size(), 1U);
    EXPECT_EQ(labels[0].first, "Only");
    EXPECT_EQ(own->superview(), nullptr);

    // A new width places no row again, and the headers still span the rows.
    table->setFrame({ {}, { 500, 440 } });
    table->layoutIfNeeded();
    labels = headerLabels();
    ASSERT_EQ(labels.size(), 1U);
    EXPECT_EQ(labels[0].second.minX() + labels[0].second.maxX(), 500);
    EXPECT_EQ(labels[0].second.maxY(), table->rectForRow({ 0, 0 }).minY());
}

// A section's footer title shows below its rows, wrapped within the rows' margins and as high
// as its lines; the next section starts below it, and a narrower table wraps it again.
TEST_F(Table, SectionFootersShowTheirTitleBelowTheirRowsWrappedToTheTablesWidth)
{
    auto footer = [&](const std::string& text) -> Label* {
        for (auto& view : table->subviews()) {
            if (auto* label = dynamic_cast<Label*>(view.get()); label && label->text() == text)
                return label;
        }
        return nullptr;
    };
    rows.sections = { rowNames(2), rowNames(1) };
    rows.footerTitles = { { 0, std::string(200, 'w') } };
    table->layoutIfNeeded();

    auto* label = footer(std::string(200, 'w'));
    ASSERT_TRUE(label);
    EXPECT_EQ(label->numberOfLines(), 0);
    auto frame = label->frame();
    EXPECT_GT(frame.minY(), table->rectForRow({ 0, 1 }).maxY());
    EXPECT_LT(frame.maxY(), table->rectForRow({ 1, 0 }).minY());
    EXPECT_EQ(frame.minX() + frame.maxX(), 320);
    auto lines = measureText(*label->text(), label->font(), 0, frame.width());
    EXPECT_GT(lines.height, measureText("w", label->font()).height) << "a long footer wraps";
    EXPECT_GE(frame.height(), lines.height);

    // Scrolling lays the table out again but asks no row for its height while the width stays.
    auto asked = rows.heightsAsked;
    table->setContentOffset({ 0, 10 });
    table->layoutIfNeeded();
    EXPECT_EQ(rows.heightsAsked, asked);

    table->setFrame({ {}, { 200, 440 } });
    table->layoutIfNeeded();
    frame = label->frame();
    EXPECT_EQ(frame.minX() + frame.maxX(), 200);
    EXPECT_GE(frame.height(), measureText(*label->text(), label->font(), 0, frame.width()).height);
    EXPECT_LT(frame.maxY(), table->rectForRow({ 1, 0 }).minY());

    // The delegate's view wins over a title and spans the table; footers follow the sections
    // when they change, and no old one stays behind.
    auto own = std::make_shared<View>();
    rows.footerTitles = { { 1, "Short" } };
    rows.footerViews = { { 0, own } };
    table->reloadData();
    table->layoutIfNeeded();
    EXPECT_FALSE(footer(std::string(200, 'w')));
    EXPECT_EQ(own->superview(), table.get());
    EXPECT_EQ(own->frame().minY(), table->rectForRow({ 0, 1 }).maxY());
    EXPECT_EQ(own->frame().width(), 200);
    ASSERT_TRUE(footer("Short"));
    EXPECT_GT(footer("Short")->frame().minY(), table->rectForRow({ 1, 0 }).maxY());
}

// Rows of differing heights stand one below the other: a run of rows of one height, rows of
// other heights (none at all among them) and an empty section, checked against places added up
// row by row, and the visible rows against those that reach into the scrolled-to stretch.
struct PlacedRows : Table {
    std::map<IndexPath, Rect> expectedFrames() const
    {
        std::map<IndexPath, Rect> frames;
        double y = 0;
        for (int section = 0; section < static_cast<int>(rows.sections.size()); ++section) {
            for (int row = 0; row < static_cast<int>(rows.sections[section].size()); ++row) {
                auto found = rows.heights.find({ section, row });
                double height = found == rows.heights.end() ? TableView::kDefaultRowHeight : found->second;
                frames[{ section, row }] = { { 0, y }, { table->bounds().width(), height } };
                y += height;
            }
        }
        return frames;
    }

    void expectRowsInPlace() const
    {
        auto frames = expectedFrames();
        auto visible = table->bounds();
        std::vector<IndexPath> shown;
        for (auto& [indexPath, frame] : frames) {
            EXPECT_EQ(table->rectForRow(indexPath), frame) << indexPath.section << "," << indexPath.row;
            bool atZeroHeight = frame.height() == 0 && frame.minY() >= visible.minY() && frame.minY() < visible.maxY();
            if (frame.intersects(visible) || atZeroHeight)
                shown.push_back(indexPath);
            // A row holds the points from its top edge to just above its bottom one.
            if (frame.height() > 0) {
                EXPECT_EQ(table->indexPathForRow({ 5, frame.minY() }), indexPath);
                EXPECT_EQ(table->indexPathForRow({ 5, frame.maxY() - 0.5 }), indexPath);
            }
        }
        EXPECT_EQ(table->indexPathsForVisibleRows(), shown) << "at " << visible.minY();
        for (auto indexPath : shown) {
            auto* cell = table->cellForRow(indexPath);
            ASSERT_NE(cell, nullptr);
            EXPECT_EQ(cell->frame(), frames[indexPath]);
            EXPECT_EQ(cell->textLabel().text(), rows.sections[indexPath.section][indexPath.row]);
        }
        double bottom = frames.empty() ? 0 : frames.rbegin()->second.maxY();
        EXPECT_EQ(table->contentSize(), (Size { table->bounds().width(), bottom }));
    }
};

TEST_F(PlacedRows, RowsOfDifferingHeightsStandWhereTheirHeightsAddUpWhereverTheTableIsScrolled)
{
    rows.sections = { rowNames(30), {}, rowNames(40) };
    rows.heights = { { { 0, 10 }, 2 }, { { 0, 11 }, 0 }, { { 0, 12 }, 100 }, { { 2, 0 }, 0 }, { { 2, 39 }, 7 } };
    table->reloadData();
    EXPECT_EQ(table->indexPathForRow({ 5, -1 }), std::nullopt);
    EXPECT_EQ(table->indexPathForRow({ 5, table->contentSize().height }), std::nullopt);
    for (double offset : { 0.0, 100.0, 439.0, 440.0, 484.0, 486.0, 541.0, 1300.0, 1428.0 }) {
        table->setContentOffset({ 0, offset });
        expectRowsInPlace();
    }

    // A new width widens every row and keeps the heights.
    table->setFrame({ {}, { 500, 440 } });
    table->layoutIfNeeded();
    expectRowsInPlace();

    // A new default height places every row again.
    rows.heights.clear();
    table->setRowHeight(20);
    table->layoutIfNeeded();
    EXPECT_EQ(table->rectForRow({ 2, 39 }), (Rect { { 0, 69 * 20 }, { 500, 20 } }));
}

TEST_F(PlacedRows, InsertsAndDeletesWhileScrolledMoveTheRowsBelowThem)
{
    rows.sections = { rowNames(100) };
    table->reloadData();
    table->setContentOffset({ 0, 50 * 44 });
    EXPECT_EQ(visibleTexts().front(), "row 50");

    // Above the visible rows: the same stretch now shows the rows one place further up the names.
    rows.sections[0].insert(rows.sections[0].begin() + 10, "new above");
    rows.heights[{ 0, 10 }] = 30;
    table->insertRows({ { 0, 10 } });
    expectRowsInPlace();
    EXPECT_EQ(table->indexPathsForVisibleRows().front(), (IndexPath { 0, 50 }));

    // Among them: a tall row pushes the rows below it down and out of view.
    rows.sections[0].insert(rows.sections[0].begin() + 53, "tall");
    rows.heights[{ 0, 53 }] = 300;
    table->insertRows({ { 0, 53 } });
    expectRowsInPlace();

    rows.sections[0].erase(rows.sections[0].begin(), rows.sections[0].begin() + 2);
    rows.heights = { { { 0, 8 }, 30 }, { { 0, 51 }, 300 } };
    table->deleteRows({ { 0, 0 }, { 0, 1 } });
    expectRowsInPlace();
}

// Rows of estimated height: 10,000 rows of one section standing at 22 points until they come
// near the visible part, really 44 points high and every seventh one 100.
struct EstimatedRows : Table {
    static constexpr int kCount = 10000;
    static constexpr double kScreen = 440;

    void SetUp() override
    {
        Table::SetUp();
        rows.sections = { rowNames(kCount) };
        for (int row = 0; row < kCount; row += 7)
            rows.heights[{ 0, row }] = 100;
        table->setEstimatedRowHeight(22);
    }
    double realHeight(int row) const
    {
        auto found = rows.heights.find({ 0, row });
        return found == rows.heights.end() ? TableView::kDefaultRowHeight : found->second;
    }
    // Where each shown row stands on screen, by name.
    std::map<std::string, double> placesOnScreen() const
    {
        std::map<std::string, double> places;
        for (auto* cell : table->visibleCells())
            places[cell->textLabel().text().value_or("")] = cell->frame().minY() - table->contentOffset().y;
        return places;
    }
    // The shown rows have their real heights, stand one right below the other, fill the
    // visible part and show their own names.
    void expectShownRowsMeasured() const
    {
        auto shown = table->indexPathsForVisibleRows();
        ASSERT_FALSE(shown.empty());
        for (std::size_t index = 0; index < shown.size(); ++index) {
            auto indexPath = shown[index];
            auto frame = table->rectForRow(indexPath);
            EXPECT_EQ(frame.height(), realHeight(indexPath.row)) << indexPath.row;
            EXPECT_EQ(table->cellForRow(indexPath)->frame(), frame);
            EXPECT_EQ(table->cellForRow(indexPath)->textLabel().text(), rows.sections[0][indexPath.row]);
            if (index > 0)
                EXPECT_EQ(frame.minY(), table->rectForRow(shown[index - 1]).maxY());
        }
        auto visible = table->bounds();
        EXPECT_LE(table->rectForRow(shown.front()).minY(), std::max(visible.minY(), 0.0));
        EXPECT_GE(table->rectForRow(shown.back()).maxY(), std::min(visible.maxY(), table->contentSize().height));
    }
};

TEST_F(EstimatedRows, OpeningMeasuresOnlyTheRowsNearTheVisiblePart)
{
    struct Case {
        const char* name;
        double tableEstimate;
        bool delegateEstimates;
        bool measuresEveryRow;
    };
    for (auto [name, tableEstimate, delegateEstimates, measuresEveryRow] : {
             Case { "the table's estimate", 22, false, false },
             Case { "the delegate's estimates", 0, true, false },
             Case { "no estimate", 0, false, true },
         }) {
        SCOPED_TRACE(name);
        rows.heightsAsked.clear();
        rows.estimates.clear();
        if (delegateEstimates) {
            for (int row = 0; row < kCount; ++row)
                rows.estimates[{ 0, row }] = row % 2 ? 30 : 20;
        }
        table->setEstimatedRowHeight(tableEstimate);
        table->setContentOffset({});
        table->reloadData();
        expectShownRowsMeasured();
        double realTotal = 0;
        for (int row = 0; row < kCount; ++row)
            realTotal += realHeight(row);
        if (measuresEveryRow) {
            EXPECT_EQ(rows.heightsAsked.size(), std::size_t(kCount));
            EXPECT_EQ(table->contentSize().height, realTotal);
            continue;
        }
        // The rows that stand within a screen of the visible part at their estimates, each asked once.
        EXPECT_LE(rows.heightsAsked.size(), std::size_t(2 * kScreen / 20 + 1));
        EXPECT_TRUE(std::ranges::all_of(rows.heightsAsked, [](auto& entry) { return entry.second == 1; }));
        int measured = static_cast<int>(rows.heightsAsked.size());
        EXPECT_EQ(table->rectForRow({ 0, measured - 1 }).maxY(), table->rectForRow({ 0, measured }).minY());
        EXPECT_EQ(table->rectForRow({ 0, measured }).height(), delegateEstimates ? (measured % 2 ? 30 : 20) : 22);
        EXPECT_LT(table->contentSize().height, realTotal);
    }
}

TEST_F(EstimatedRows, ScrollingToTheEndReachesTheRealContentSize)
{
    table->reloadData();
    // A jump to the end shows the last rows at their real heights, and stays at the end.
    table->userScroll({ 0, table->contentSize().height });
    expectShownRowsMeasured();
    EXPECT_EQ(table->indexPathsForVisibleRows().back(), (IndexPath { 0, kCount - 1 }));
    EXPECT_EQ(table->contentOffset().y + kScreen, table->contentSize().height);
    EXPECT_EQ(table->rectForRow({ 0, kCount - 1 }).maxY(), table->contentSize().height);

    // Paging down from the top measures every row on the way.
    table->reloadData();
    table->setContentOffset({});
    double offset = -1;
    while (table->contentOffset().y != offset) {
        offset = table->contentOffset().y;
        table->userScroll({ 0, offset + kScreen });
        expectShownRowsMeasured();
    }
    double realTotal = 0;
    for (int row = 0; row < kCount; ++row)
        realTotal += realHeight(row);
    EXPECT_EQ(table->contentSize().height, realTotal);
    EXPECT_EQ(table->contentOffset().y, realTotal - kScreen);
    EXPECT_EQ(rows.heightsAsked.size(), std::size_t(kCount));
}

TEST_F(EstimatedRows, RowsAboveTheVisibleOnesGettingTheirRealHeightDoNotMoveThem)
{
    table->reloadData();
    table->userScroll({ 0, 5000 * 22 });
    expectShownRowsMeasured();
    auto first = table->indexPathsForVisibleRows().front();
    // Scrolling up, less than a screen at a time, brings rows at their estimate within reach.
    ASSERT_EQ(table->rectForRow({ 0, first.row - 25 }).height(), 22);
    for (double step : { 400.0, 7.0, 400.0, 400.0 }) {
        auto before = placesOnScreen();
        table->userScroll({ 0, table->contentOffset().y - step });
        expectShownRowsMeasured();
        int kept = 0;
        for (auto& [name, place] : placesOnScreen()) {
            if (auto found = before.find(name); found != before.end()) {
                EXPECT_EQ(place, found->second + step) << name;
                ++kept;
            }
        }
        EXPECT_GT(kept, 0) << "after a step of " << step;
    }
    EXPECT_EQ(table->rectForRow({ 0, first.row - 25 }).height(), realHeight(first.row - 25));

    // A reload asks the heights again, and the first row on screen stays where it stood.
    ASSERT_EQ(table->rectForRow({ 0, first.row + 30 }).height(), realHeight(first.row + 30));
    auto before = placesOnScreen();
    auto shown = visibleTexts();
    rows.heightsAsked.clear();
    table->reloadData();
    expectShownRowsMeasured();
    EXPECT_EQ(visibleTexts().front(), shown.front());
    EXPECT_EQ(placesOnScreen()[shown.front()], before[shown.front()]);
    EXPECT_EQ(table->rectForRow({ 0, first.row + 30 }).height(), 22);
    EXPECT_FALSE(rows.heightsAsked.empty());
}

TEST_F(EstimatedRows, InsertsDeletesAndMovesWhileScrolledKeepTheMeasuredHeights)
{
    table->reloadData();
    table->userScroll({ 0, 5000 * 22 });
    auto first = table->indexPathsForVisibleRows().front();
    auto timesAsked = [&] {
        int times = 0;
        for (auto& [indexPath, count] : rows.heightsAsked)
            times += count;
        return times;
    };
    int askedBefore = timesAsked();

    // Rows go in far above, just above and among the visible rows, and out again.
    auto insert = [&](int row, std::string name) {
        rows.sections[0].insert(rows.sections[0].begin() + row, std::move(name));
        std::map<IndexPath, double> heights;
        for (auto [indexPath, height] : rows.heights)
            heights[{ 0, indexPath.row >= row ? indexPath.row + 1 : indexPath.row }] = height;
        rows.heights = std::move(heights);
        table->insertRows({ { 0, row } });
    };
    insert(first.row + 2, "among");
    insert(first.row - 1, "just above");
    insert(10, "far above");
    expectShownRowsMeasured();
    auto names = visibleTexts();
    EXPECT_NE(std::ranges::find(names, "among"), names.end());
    // Rows measured before are not asked again where they went: only the two new rows near
    // the visible part are.
    EXPECT_EQ(timesAsked(), askedBefore + 2);
    EXPECT_EQ(table->rectForRow({ 0, 10 }).height(), 22);

    rows.sections[0].erase(rows.sections[0].begin() + first.row + 4);
    std::map<IndexPath, double> heights;
    for (auto [indexPath, height] : rows.heights) {
        if (indexPath.row != first.row + 4)
            heights[{ 0, indexPath.row > first.row + 4 ? indexPath.row - 1 : indexPath.row }] = height;
    }
    rows.heights = std::move(heights);
    table->deleteRows({ { 0, first.row + 4 } });
    expectShownRowsMeasured();
    EXPECT_EQ(timesAsked(), askedBefore + 2);

    // A tall row moved down among the visible ones takes its height along.
    std::vector<double> real;
    for (int row = 0; row < static_cast<int>(rows.sections[0].size()); ++row)
        real.push_back(realHeight(row));
    int from = first.row;
    while (real[from] != 100)
        ++from;
    int to = from + 3;
    real.insert(real.begin() + to + 1, real[from]);
    real.erase(real.begin() + from);
    rows.heights.clear();
    for (int row = 0; row < static_cast<int>(real.size()); ++row) {
        if (real[row] != TableView::kDefaultRowHeight)
            rows.heights[{ 0, row }] = real[row];
    }
    table->setEditing(true, false);
    ASSERT_EQ(table->userMoveRow({ 0, from }, { 0, to }), (IndexPath { 0, to }));
    expectShownRowsMeasured();
    EXPECT_EQ(timesAsked(), askedBefore + 2);
}

TEST_F(EstimatedRows, ScrollToRowLandsOnAnUnmeasuredRow)
{
    struct Case {
        int row;
        TableViewScrollPosition position;
    };
    for (auto [row, position] : { Case { 7000, TableViewScrollPosition::Top }, Case { 7001, TableViewScrollPosition::Middle },
             Case { 6999, TableViewScrollPosition::Bottom }, Case { 7000, TableViewScrollPosition::None },
             Case { kCount - 2, TableViewScrollPosition::Top } }) {
        SCOPED_TRACE(row);
        table->setContentOffset({});
        table->reloadData();
        ASSERT_EQ(table->rectForRow({ 0, row }).height(), 22);
        table->scrollToRow({ 0, row }, position);
        auto frame = table->rectForRow({ 0, row });
        auto visible = table->bounds();
        EXPECT_EQ(frame.height(), realHeight(row));
        ASSERT_NE(table->cellForRow({ 0, row }), nullptr);
        expectShownRowsMeasured();
        switch (position) {
        case TableViewScrollPosition::Top:
            EXPECT_EQ(frame.minY(), row == kCount - 2 ? visible.maxY() - realHeight(row) - realHeight(row + 1) : visible.minY());
            break;
        case TableViewScrollPosition::Middle:
            EXPECT_EQ(frame.midY(), visible.midY());
            break;
        case TableViewScrollPosition::Bottom:
        case TableViewScrollPosition::None:
            EXPECT_EQ(frame.maxY(), visible.maxY());
            break;
        }
    }
}

// Rows whose cells hold a block of content pinned from the top to the bottom of their content
// view's margins, as tall as each row's entry says.
struct BlockRows : Rows {
    std::vector<double> blocks;
    int numberOfSections(TableView&) override { return 1; }
    int numberOfRows(TableView&, int) override { return static_cast<int>(blocks.size()); }
    std::shared_ptr<TableViewCell> cellForRow(TableView& table, IndexPath indexPath) override
    {
        auto cell = table.dequeueReusableCell("block");
        if (!cell) {
            ++cellsMade;
            cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "block");
        }
        auto& content = cell->contentView();
        for (auto& constraint : std::vector(content.constraints()))
            content.removeConstraint(*constraint);
        while (!content.subviews().empty())
            content.subviews().front()->removeFromSuperview();
        auto block = std::make_shared<View>();
        block->setTranslatesAutoresizingMaskIntoConstraints(false);
        content.addSubview(block);
        auto& margins = content.layoutMarginsGuide();
        LayoutConstraint::make(*block, LayoutAttribute::Height, LayoutRelation::Equal, nullptr, LayoutAttribute::NotAnAttribute, 1,
            blocks[indexPath.row])->setActive(true);
        LayoutConstraint::make(*block, LayoutAttribute::Top, LayoutRelation::Equal, &margins, LayoutAttribute::Top, 1, 0)->setActive(true);
        LayoutConstraint::make(*block, LayoutAttribute::Bottom, LayoutRelation::Equal, &margins, LayoutAttribute::Bottom, 1, 0)->setActive(true);
        return cell;
    }
};

TEST(FittedRows, AnEstimatedRowOfAutomaticHeightIsAsHighAsItsCellsContentAtLeastAStandardRow)
{
    struct Case {
        const char* name;
        double estimate;
        std::optional<double> fixedHeight;
        std::vector<double> expected;
    };
    // Blocks of 100, 10 and 200 points within margins of 8.
    for (auto [name, estimate, fixedHeight, expected] : {
             Case { "fitted", 22, std::nullopt, { 116, 44, 216 } },
             Case { "no estimate: standard rows, measured at once", 0, std::nullopt, { 44, 44, 44 } },
             Case { "a height of the delegate", 22, 30, { 30, 30, 30 } },
         }) {
        SCOPED_TRACE(name);
        BlockRows rows;
        rows.blocks = { 100, 10, 200 };
        if (fixedHeight)
            for (int row = 0; row < 3; ++row)
                rows.heights[{ 0, row }] = *fixedHeight;
        auto table = std::make_shared<TableView>();
        table->setDataSource(&rows);
        table->setDelegate(&rows);
        table->setFrame({ {}, { 320, 440 } });
        table->setEstimatedRowHeight(estimate);
        table->reloadData();
        double top = 0;
        for (int row = 0; row < 3; ++row) {
            auto frame = table->rectForRow({ 0, row });
            EXPECT_EQ(frame.height(), expected[row]) << row;
            EXPECT_EQ(frame.minY(), top) << "each row starts where the one above ends";
            top = frame.maxY();
            ASSERT_TRUE(table->cellForRow({ 0, row }));
            EXPECT_EQ(table->cellForRow({ 0, row })->frame(), frame);
        }
        EXPECT_EQ(rows.cellsMade, 3) << "a cell made to measure a row is the one it shows";

        // Reloaded with other content, each row fits its new cell, not the one its place showed.
        rows.blocks = { 10, 200, 100 };
        table->reloadData();
        if (estimate > 0 && !fixedHeight) {
            EXPECT_EQ(table->rectForRow({ 0, 0 }).height(), 44);
            EXPECT_EQ(table->rectForRow({ 0, 1 }).height(), 216);
            EXPECT_EQ(table->rectForRow({ 0, 2 }).height(), 116);
        }
    }
}

// A row shows its accessory type (the chevron of a link, the check mark of the chosen entry of
// a menu, an info button) at its trailing edge, unless it has an accessory view of its own.
TEST(RowAccessories, ATypeShowsItsMarkAtTheTrailingEdge)
{
    struct Case {
        TableViewCellAccessoryType type;
        const char* symbol;
    };
    for (auto [type, symbol] : { Case { TableViewCellAccessoryType::DisclosureIndicator, "chevron.right" },
             Case { TableViewCellAccessoryType::Checkmark, "checkmark" },
             Case { TableViewCellAccessoryType::DetailButton, "info.circle" },
             Case { TableViewCellAccessoryType::DetailDisclosureButton, "info.circle" } }) {
        SCOPED_TRACE(symbol);
        TableViewCell cell;
        cell.setFrame({ {}, { 320, 44 } });
        cell.setAccessoryType(type);
        cell.layoutIfNeeded();
        auto* mark = cell.standardAccessoryView();
        ASSERT_TRUE(mark && mark->image());
        EXPECT_EQ(mark->image()->name(), symbol);
        EXPECT_FALSE(mark->isHidden());
        EXPECT_EQ(mark->superview(), &cell);
        EXPECT_GE(mark->frame().minX(), cell.contentView().frame().maxX()) << "beside the content, not over it";
        EXPECT_LE(mark->frame().maxX(), 320);
        EXPECT_GT(mark->frame().width(), 0);
        EXPECT_EQ(mark->tintColor() == Color::tertiaryLabel(), type != TableViewCellAccessoryType::Checkmark)
            << "a check mark in the tint, the other marks grey";

        cell.setAccessoryType(TableViewCellAccessoryType::None);
        EXPECT_TRUE(mark->isHidden());
        cell.setAccessoryType(type);
        EXPECT_FALSE(mark->isHidden());
        cell.setAccessoryView(std::make_shared<View>());
        EXPECT_TRUE(mark->isHidden()) << "the cell's own accessory view stands there";
    }
    TableViewCell plain;
    EXPECT_FALSE(plain.standardAccessoryView());
}

// An information row: a text of any number of lines pinned to its content view's margins.
struct TextRows : Rows {
    std::string text;
    int numberOfSections(TableView&) override { return 1; }
    int numberOfRows(TableView&, int) override { return 1; }
    std::shared_ptr<TableViewCell> cellForRow(TableView& table, IndexPath) override
    {
        if (auto cell = table.dequeueReusableCell("text"))
            return cell;
        auto cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "text");
        auto label = std::make_shared<Label>();
        label->setTranslatesAutoresizingMaskIntoConstraints(false);
        label->setNumberOfLines(0);
        label->setText(text);
        auto& content = cell->contentView();
        content.addSubview(label);
        for (auto attribute : { LayoutAttribute::Left, LayoutAttribute::Right, LayoutAttribute::Top, LayoutAttribute::Bottom })
            LayoutConstraint::make(*label, attribute, LayoutRelation::Equal, &content.layoutMarginsGuide(), attribute, 1, 0)->setActive(true);
        return cell;
    }
};

// The row is fitted to the text as it wraps at the row's width, so every line shows, and not to
// the one line a cell not yet laid out at that width measures.
TEST(FittedRows, AWrappingTextMakesItsRowAsHighAsItsLines)
{
    TextRows rows;
    rows.text = std::string(60, 'w') + " " + std::string(60, 'w') + " " + std::string(60, 'w');
    auto table = std::make_shared<TableView>();
    table->setDataSource(&rows);
    table->setDelegate(&rows);
    table->setFrame({ {}, { 320, 440 } });
    table->setEstimatedRowHeight(22);
    table->reloadData();
    table->layoutIfNeeded();
    auto* cell = table->cellForRow({ 0, 0 });
    ASSERT_TRUE(cell);
    cell->layoutIfNeeded();
    auto& label = *cell->contentView().subviews().front();
    auto wrapped = label.intrinsicContentSize().height;
    EXPECT_GT(wrapped, 2 * Label().font().lineHeight()) << "three lines at this width";
    EXPECT_GE(label.frame().height(), wrapped);
    EXPECT_EQ(table->rectForRow({ 0, 0 }).height(), wrapped + 16);
}

TEST_F(Table, DeletingARowShiftsTheRowsBelowAndKeepsTheirSelection)
{
    rows.sections = { rowNames(5) };
    table->reloadData();
    table->setAllowsMultipleSelection(true);
    table->userTapRow({ 0, 3 });
    table->userTapRow({ 0, 4 });
    EXPECT_TRUE(table->userDeleteRow({ 0, 1 }));
    EXPECT_EQ(visibleTexts(), (std::vector<std::string> { "row 0", "row 2", "row 3", "row 4" }));
    EXPECT_EQ(table->indexPathsForSelectedRows(), (std::vector<IndexPath> { { 0, 2 }, { 0, 3 } }));
    EXPECT_TRUE(table->cellForRow({ 0, 2 })->isSelected());
}

TEST_F(Table, TapsSelectOneRowOrToggleUnderMultipleSelection)
{
    rows.sections = { rowNames(3) };
    table->reloadData();
    table->userTapRow({ 0, 0 });
    table->userTapRow({ 0, 1 });
    EXPECT_EQ(table->indexPathsForSelectedRows(), (std::vector<IndexPath> { { 0, 1 } }));
    EXPECT_EQ(rows.deselected, (std::vector<IndexPath> { { 0, 0 } }));

    table->setEditing(true, false);
    table->setAllowsMultipleSelectionDuringEditing(true);
    EXPECT_TRUE(table->indexPathsForSelectedRows().empty());
    table->userTapRow({ 0, 0 });
    table->userTapRow({ 0, 2 });
    table->userTapRow({ 0, 0 });
    EXPECT_EQ(table->indexPathsForSelectedRows(), (std::vector<IndexPath> { { 0, 2 } }));
    EXPECT_TRUE(table->visibleCells().front()->isEditing());
}

TEST_F(Table, MovesGoWhereTheDelegateRedirectsThemAndOnlyInEditMode)
{
    rows.sections = { rowNames(3), rowNames(2) };
    table->reloadData();
    EXPECT_FALSE(table->userMoveRow({ 0, 0 }, { 1, 0 }));
    table->setEditing(true, false);
    rows.redirectMovesTo = IndexPath { 0, 2 };
    EXPECT_EQ(table->userMoveRow({ 0, 0 }, { 1, 0 }), (IndexPath { 0, 2 }));
    EXPECT_EQ(rows.sections[0], (std::vector<std::string> { "row 1", "row 2", "row 0" }));
    EXPECT_EQ(table->numberOfRows(1), 2);
}

// In edit mode a row's content makes room for the editing control only where the row can be
// edited and its delegate wants it indented: fixed rows above a reorderable list stay in place.
TEST_F(Table, InEditModeOnlyEditableRowsTheDelegateIndentsMoveRight)
{
    struct EditableRows : Rows {
        // Section 0 cannot be edited; section 1 is edited unindented, section 2 indented.
        bool canEditRow(TableView&, IndexPath indexPath) override { return indexPath.section > 0; }
        bool shouldIndentWhileEditingRow(TableView&, IndexPath indexPath) override { return indexPath.section == 2; }
    } editable;
    editable.sections = { rowNames(1), rowNames(1), rowNames(1) };
    table->setDataSource(&editable);
    table->setDelegate(&editable);
    table->reloadData();
    auto contentStarts = [&] {
        std::vector<double> starts;
        for (int section = 0; section < 3; ++section) {
            auto cell = table->cellForRow({ section, 0 });
            cell->layoutIfNeeded();
            starts.push_back(cell->contentView().frame().minX());
        }
        return starts;
    };
    table->setEditing(true, false);
    EXPECT_EQ(contentStarts(), (std::vector<double> { 0, 0, 38 }));
    EXPECT_FALSE(table->cellForRow({ 0, 0 })->isEditing());
    EXPECT_TRUE(table->cellForRow({ 1, 0 })->isEditing());
    table->reloadData();
    EXPECT_EQ(contentStarts(), (std::vector<double> { 0, 0, 38 })) << "cells made while editing";
    table->setEditing(false, false);
    EXPECT_EQ(contentStarts(), (std::vector<double> { 0, 0, 0 }));
}

TEST_F(Table, SwipeActionsAndContextMenuComeFromTheDelegate)
{
    struct WithActions : Rows {
        std::shared_ptr<SwipeActionsConfiguration> trailingSwipeActions(TableView&, IndexPath) override
        {
            auto configuration = std::make_shared<SwipeActionsConfiguration>();
            configuration->actions.push_back(ContextualAction::make(ContextualAction::Style::Destructive, "Remove", {}));
            return configuration;
        }
    } actions;
    actions.sections = { rowNames(2) };
    table->setDataSource(&actions);
    table->setDelegate(&actions);
    table->reloadData();
    auto swipe = table->userSwipeRow({ 0, 0 });
    ASSERT_TRUE(swipe);
    EXPECT_EQ(swipe->actions.front()->title(), "Remove");
    EXPECT_FALSE(table->userSwipeRow({ 0, 0 }, true));
    EXPECT_FALSE(table->userLongPressRow({ 0, 0 }));
    EXPECT_FALSE(table->userSwipeRow({ 0, 7 }));
}

} // namespace
