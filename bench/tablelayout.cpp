// The headless table's layout at the size of a long-used profile: opening a table of 100 to
// 100,000 rows (all of one height, or every tenth row of another height, as the delegate says;
// or rows of an estimated height, measured only near the visible part) and one scroll step of
// one row. Goal: no tenfold of rows costs more than 12x the time of the one before, and a
// scroll step costs the same at every size. "heights asked" counts the delegate's answers of a
// row's height per open or step: with estimates, the rows near the visible part only.
#include "platform/ui/TableView.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

using namespace platform;

class Rows final : public TableViewDataSource, public TableViewDelegate {
public:
    Rows(int count, bool mixedHeights)
        : m_count(count)
        , m_mixedHeights(mixedHeights)
    {
    }
    int numberOfRows(TableView&, int) override { return m_count; }
    std::shared_ptr<TableViewCell> cellForRow(TableView& table, IndexPath indexPath) override
    {
        auto cell = table.dequeueReusableCell("row");
        if (!cell)
            cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "row");
        cell->textLabel().setText("Row " + std::to_string(indexPath.row));
        return cell;
    }
    double heightForRow(TableView&, IndexPath indexPath) override
    {
        ++heightsAsked;
        return m_mixedHeights && indexPath.row % 10 == 0 ? 1 : kTableViewAutomaticDimension;
    }

    long heightsAsked { 0 };

private:
    int m_count;
    bool m_mixedHeights;
};

std::shared_ptr<TableView> tableOf(Rows& rows, double estimatedRowHeight = kTableViewAutomaticDimension)
{
    auto table = std::make_shared<TableView>();
    table->setEstimatedRowHeight(estimatedRowHeight);
    table->setDataSource(&rows);
    table->setDelegate(&rows);
    table->setFrame({ {}, { 800, 600 } });
    return table;
}

void BM_OpenTable(benchmark::State& state)
{
    Rows rows(static_cast<int>(state.range(0)), state.range(1) != 0);
    for (auto _ : state) {
        auto table = tableOf(rows);
        table->layoutIfNeeded();
        benchmark::DoNotOptimize(table->visibleCells().size());
    }
}
BENCHMARK(BM_OpenTable)->ArgsProduct({ { 100, 1000, 10000, 100000 }, { 0, 1 } })->ArgNames({ "rows", "mixed" })->Unit(benchmark::kMicrosecond);

// Scrolls down by one row each turn, back to the top before the end.
void scrollOneRowEachTurn(benchmark::State& state, TableView& table)
{
    double offset = 0;
    for (auto _ : state) {
        offset += TableView::kDefaultRowHeight;
        if (offset > table.contentSize().height - 600)
            offset = 0;
        table.userScroll({ 0, offset });
        table.layoutIfNeeded();
        benchmark::DoNotOptimize(table.visibleCells().size());
    }
}

void BM_ScrollTableOneRow(benchmark::State& state)
{
    Rows rows(static_cast<int>(state.range(0)), state.range(1) != 0);
    auto table = tableOf(rows);
    table->layoutIfNeeded();
    scrollOneRowEachTurn(state, *table);
}
BENCHMARK(BM_ScrollTableOneRow)->ArgsProduct({ { 100, 1000, 10000, 100000 }, { 0, 1 } })->ArgNames({ "rows", "mixed" })->Unit(benchmark::kMicrosecond);

} // namespace

namespace {

// Rows 44 points high and every tenth one point, standing at an estimate of 22 until measured.
constexpr double kEstimate = 22;

void BM_OpenTableOfEstimatedRows(benchmark::State& state)
{
    Rows rows(static_cast<int>(state.range(0)), true);
    for (auto _ : state) {
        auto table = tableOf(rows, kEstimate);
        table->layoutIfNeeded();
        benchmark::DoNotOptimize(table->visibleCells().size());
    }
    state.counters["heights asked"] = benchmark::Counter(static_cast<double>(rows.heightsAsked), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_OpenTableOfEstimatedRows)->RangeMultiplier(10)->Range(100, 100000)->ArgName("rows")->Unit(benchmark::kMicrosecond);

void BM_ScrollTableOfEstimatedRowsOneRow(benchmark::State& state)
{
    Rows rows(static_cast<int>(state.range(0)), true);
    auto table = tableOf(rows, kEstimate);
    table->layoutIfNeeded();
    rows.heightsAsked = 0;
    scrollOneRowEachTurn(state, *table);
    state.counters["heights asked"] = benchmark::Counter(static_cast<double>(rows.heightsAsked), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ScrollTableOfEstimatedRowsOneRow)->RangeMultiplier(10)->Range(100, 100000)->ArgName("rows")->Unit(benchmark::kMicrosecond);

} // namespace
