#include "platform/ui/Label.h"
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
    std::optional<IndexPath> redirectMovesTo;
    std::map<int, std::string> headerTitles;
    std::map<int, std::shared_ptr<View>> headerViews;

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
        auto found = heights.find(indexPath);
        return found == heights.end() ? kTableViewAutomaticDimension : found->second;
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
