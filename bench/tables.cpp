// The list-screen base at the size of a long-used profile: a screen of 100,000 rows filled
// lazily (the first visible cells, one placeholder tick early and late in the list) and the
// search over 100,000 filled rows, beside a plain lower-case substring scan of the same texts.
#include "platform/foundation/UnicodeText.h"
#include "platform/runloop/ManualClock.h"
#include "platform/ui/Label.h"
#include "platform/ui/Window.h"
#include "ui/tables/TableViewCell.h"
#include "ui/tables/TableViewController.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr int kRows = 100000;

std::string rowText(int row) { return "Bookmark " + std::to_string(row) + " of a long list at Example.ORG"; }

class TextRow : public vu::TableViewCell {
public:
    explicit TextRow(std::string text)
    {
        auto label = std::make_shared<platform::Label>(std::move(text));
        contentView().addSubview(label);
        setLabel(label);
    }
};

class LongList : public vu::TableViewController {
public:
    bool lazy { true };
    bool modelSearch { false };
    std::vector<std::string> lowered;

    void fillAll()
    {
        for (int row = 0; row < kRows; ++row)
            addCell(std::make_shared<TextRow>(rowText(row)), 0);
    }

protected:
    void buildSections() override
    {
        addSection();
        if (lazy)
            addLazyCells(kRows, 0);
        else
            fillAll();
    }
    std::shared_ptr<vu::TableViewCell> makeLazyCell(IndexPath stored) override { return std::make_shared<TextRow>(rowText(stored.row)); }
    bool matchesSearch(std::string_view text, IndexPath stored, vu::TableViewCell* cell) override
    {
        if (!modelSearch)
            return TableViewController::matchesSearch(text, stored, cell);
        return lowered[stored.row].find(text) != std::string::npos;
    }
};

struct Shown {
    explicit Shown(std::shared_ptr<LongList> list)
        : screen(std::move(list))
    {
        window->setRootViewController(screen);
        window->makeKeyAndVisible();
        window->layoutIfNeeded();
    }
    ~Shown() { window->setRootViewController(nullptr); }
    std::shared_ptr<platform::Window> window = std::make_shared<platform::Window>(platform::Rect { {}, { 1024, 768 } });
    std::shared_ptr<LongList> screen;
};

// Goal: under 50 ms from the rebuild to the first visible cells.
void BM_FirstVisibleCellsOfALazyScreen(benchmark::State& state)
{
    platform::ManualClock clock;
    Shown shown(std::make_shared<LongList>());
    for (auto _ : state) {
        shown.screen->reloadSections();
        shown.window->layoutIfNeeded();
        benchmark::DoNotOptimize(shown.screen->tableView().visibleCells().size());
    }
}
BENCHMARK(BM_FirstVisibleCellsOfALazyScreen)->Unit(benchmark::kMillisecond);

// Goal: the tick at row 99,999 within 2x of the tick at row 0: filling is linear.
void BM_PlaceholderTick(benchmark::State& state)
{
    int row = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        platform::ManualClock clock;
        auto shown = std::make_unique<Shown>(std::make_shared<LongList>());
        // Fill by ticks up to the row, so the timer stands where it would after as many ticks.
        if (row > 1)
            clock.advance(std::chrono::duration<double>(0.01 * (row - 1)));
        state.ResumeTiming();
        clock.advance(10ms);
        state.PauseTiming();
        shown.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PlaceholderTick)->Arg(1)->Arg(kRows - 1)->Iterations(3)->Unit(benchmark::kMicrosecond);

// Goal: within 3x of the plain scan below, through the cells' own test and through a
// screen's test of its data.
void BM_SearchKeystroke(benchmark::State& state)
{
    platform::ManualClock clock;
    auto list = std::make_shared<LongList>();
    list->lazy = false;
    list->modelSearch = state.range(0) == 1;
    for (int row = 0; row < kRows; ++row)
        list->lowered.push_back(platform::lowercased(rowText(row)));
    Shown shown(list);
    for (auto _ : state)
        list->applySearchFilter("9999 of");
}
BENCHMARK(BM_SearchKeystroke)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_PlainLowerCaseScan(benchmark::State& state)
{
    std::vector<std::string> texts;
    for (int row = 0; row < kRows; ++row)
        texts.push_back(rowText(row));
    for (auto _ : state) {
        int found = 0;
        for (auto& text : texts)
            found += platform::lowercased(text).find("9999 of") != std::string::npos;
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_PlainLowerCaseScan)->Unit(benchmark::kMillisecond);

} // namespace
