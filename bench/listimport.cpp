// Taking in a subscription of a million rules, and a hosts file of a million lines, as a download
// brings them: the longest pass of the main loop while the list is read, its rule files written
// and its rule lists compiled (goal: under 50 ms), and the peak heap against the heap the list's
// records hold once taken in (goal: about twice). The same list imported from a file (goal: peak
// and held heap within 1.2 times the subscription's), and the start that reads either back until
// a page has its rule lists; the first navigation after a restart with 200 slow exception entries;
// the list of filter groups right after a start with 200,000 rules imported from a file (goal:
// under 50 ms, no record read for it).

#include "BenchUser.h"
#include "models/filters/FilterManager.h"
#include "models/filters/LargeLists.h"
#include "foundation/storage/PropertyList.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/PropertyList.h"
#include "platform/runloop/WorkerPool.h"
#include "support/TemporaryFolder.h"
#include "users/User.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>

#include "CountedHeap.h"

namespace {

// Runs the main loop until the flag is set, as the browser's loop waits for work.
void runUntilSet(const std::optional<bool>& flag)
{
    auto& loop = platform::RunLoop::main();
    while (!flag) {
        loop.runUntilIdle();
        loop.waitForWork(std::chrono::milliseconds(10));
    }
}

// Takes the list in as a download brings it, and waits until everything it set off is done.
bool takeIn(vu::FilterManager& filters, const platform::Data& data)
{
    std::optional<bool> imported;
    filters.importFilters(data, "generated.txt", platform::URL::create("https://lists.example/generated.txt"),
        std::nullopt, true, std::nullopt, vu::FilterManager::kReadExpiryFlag | vu::FilterManager::kEnabledFlag,
        [&](bool result) { imported = result; });
    runUntilSet(imported);
    settleAll();
    return *imported;
}

// Runs `work` once an iteration on a user of its own that `prepare` readied, and gives the main
// loop's longest pass during the work, the peak heap over it, and the heap still held after it;
// `prepare` and `work` say what failed, if anything did.
template<typename Prepare, typename Work>
void measure(benchmark::State& state, const Prepare& prepare, const Work& work)
{
    double longest = 0;
    double peak = 0;
    double held = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto user = std::make_unique<BenchUser>();
        auto failure = prepare(*user);
        auto baseline = counted_heap::resetPeak();
        state.ResumeTiming();

        if (!failure) {
            vu::test::LongestMainLoopPass passes;
            failure = work(*user);
            longest = std::max(longest, std::chrono::duration<double, std::milli>(passes.longest()).count());
        }

        state.PauseTiming();
        if (failure)
            state.SkipWithError(failure);
        peak = std::max(peak, static_cast<double>(counted_heap::s_heapPeak.load() - baseline));
        // Less than at the start when the work let go of what was there before it.
        held = static_cast<double>(counted_heap::s_heapInUse.load()) - static_cast<double>(baseline);
        user.reset();
        state.ResumeTiming();
    }
    state.counters["longestPassMs"] = longest;
    state.counters["peakHeapMB"] = peak / (1024 * 1024);
    state.counters["heldHeapMB"] = held / (1024 * 1024);
}

using Failure = const char*;


void importLargeList(benchmark::State& state, const std::string& text)
{
    platform::Data data(text.begin(), text.end());
    auto nothing = [](BenchUser&) -> Failure { return nullptr; };
    measure(state, nothing, [&](BenchUser& user) -> Failure {
        return takeIn(user.filters(), data) ? nullptr : "the list was not taken in";
    });
}

void BM_SubscriptionOfAMillionRules(benchmark::State& state)
{
    static const auto text = vu::test::generatedRuleList(1'000'000);
    importLargeList(state, text);
}
BENCHMARK(BM_SubscriptionOfAMillionRules)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_HostsFileOfAMillionLines(benchmark::State& state)
{
    static const auto text = vu::test::generatedHostsList(1'000'000);
    importLargeList(state, text);
}
BENCHMARK(BM_HostsFileOfAMillionLines)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The rule files of a subscription of a million rules read again once its rules have left memory,
// as a compilation or the procedural filters of the next page read them: the peak heap against
// the heap the rules read hold (goal: about twice), and the longest pass of the main loop.
void BM_RuleFilesOfAMillionRulesReadAgain(benchmark::State& state)
{
    static const auto text = vu::test::generatedRuleList(1'000'000);
    platform::Data data(text.begin(), text.end());
    auto takeInAndForget = [&](BenchUser& user) -> Failure {
        auto& filters = user.filters();
        if (!takeIn(filters, data))
            return "the list was not taken in";
        filters.purgeListFilterCache();
        settleAll();
        return nullptr;
    };
    auto readAgain = [](BenchUser& user) -> Failure {
        auto& filters = user.filters();
        std::size_t read = 0;
        for (auto& list : filters.listCollections()) {
            auto identifier = std::string(platform::find(*list.dictionary(), "id")->stringValue());
            filters.loadListFilters(identifier, true, [&read](auto rules) { read += rules ? 1 : 0; });
        }
        settleAll();
        return read == filters.listCollections().size() ? nullptr : "a rule file was not read";
    };
    measure(state, takeInAndForget, readAgain);
}
BENCHMARK(BM_RuleFilesOfAMillionRulesReadAgain)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The start of a user whose list of a million rules was taken in: the engine is made as a first
// navigation makes it, and a page asks for its rule lists; measured until the page has them. Its
// longest main-loop pass (goal: under 50 ms), the peak and held heap, and how long the page waited
// for its rule lists (the rest of the time the groups' records are read).
void measureStart(benchmark::State& state, const platform::Data& data, std::optional<platform::URL> source)
{
    double listsGiven = 0;
    auto takeInAndRestart = [&](BenchUser& user) -> Failure {
        std::optional<bool> imported;
        user.filters().importFilters(data, "generated.txt", source, std::nullopt, true, std::nullopt,
            vu::FilterManager::kReadExpiryFlag | vu::FilterManager::kEnabledFlag,
            [&](bool result) { imported = result; });
        runUntilSet(imported);
        settleAll();
        user.restart();
        return *imported ? nullptr : "the list was not taken in";
    };
    measure(state, takeInAndRestart, [&listsGiven](BenchUser& user) -> Failure {
        std::optional<bool> given;
        auto start = std::chrono::steady_clock::now();
        platform::RunLoop::main().post(
            [&] { user.filters().ruleListsForPage(true, true, "", {}, [&](std::string) { given = true; }); });
        runUntilSet(given);
        listsGiven = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        settleAll();
        return nullptr;
    });
    state.counters["listsGivenMs"] = listsGiven;
}

void BM_StartWithASubscriptionOfAMillionRules(benchmark::State& state)
{
    static const auto text = vu::test::generatedRuleList(1'000'000);
    measureStart(state, platform::Data(text.begin(), text.end()), platform::URL::create("https://lists.example/generated.txt"));
}
BENCHMARK(BM_StartWithASubscriptionOfAMillionRules)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_StartWithAFileImportOfAMillionRules(benchmark::State& state)
{
    static const auto text = vu::test::generatedRuleList(1'000'000);
    measureStart(state, platform::Data(text.begin(), text.end()), std::nullopt);
}
BENCHMARK(BM_StartWithAFileImportOfAMillionRules)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The first navigation's exception decision after a restart, with 200 entries whose expressions
// reach the time bound: with the marks of the last run (arg 1) or without them (arg 0, as when
// they lived in memory only).
void BM_FirstNavigationAfterARestartWith200SlowExceptions(benchmark::State& state)
{
    bool keepsMarks = state.range(0) != 0;
    platform::Array entries;
    for (int rule = 0; rule < 200; ++rule)
        entries.emplace_back(platform::Dictionary { { "enabled", true }, { "filter", "(a+)+" + std::to_string(rule) + "$" },
            { "action", 0 } });
    auto groups = platform::serializePropertyList(platform::Array { platform::Dictionary { { "id", "G" },
        { "title", "Slow" }, { "exception", true }, { "enabled", true }, { "filters", entries } } });
    auto address = "https://a.example/?q=" + std::string(40, 'a') + "!";
    for (auto _ : state) {
        state.PauseTiming();
        auto user = std::make_unique<BenchUser>();
        auto& filters = user->filters();
        filters.importFilters(*groups, "exceptions.plist", std::nullopt, std::nullopt, true, std::nullopt, 0, {});
        settleAll();
        filters.exceptionDecisionForURL(address);
        user->restart();
        if (!keepsMarks)
            std::filesystem::remove(user->folder() / vu::ExceptionMatcher::kSlowPatternsFileName);
        auto& restarted = user->filters();
        restarted.customCollections();
        state.ResumeTiming();
        benchmark::DoNotOptimize(restarted.exceptionDecisionForURL(address));
        state.PauseTiming();
        state.counters["searches"] = static_cast<double>(restarted.exceptionMatcher().searchCount());
        user.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FirstNavigationAfterARestartWith200SlowExceptions)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The list of filter groups opened right after a start whose groups hold 200,000 rules imported
// from a file: what its rows show (count, titles, switches, rule counts), while the records are
// still read on a worker. The time it takes on the main loop (goal: under 50 ms), and whether the
// records were read by then (they need not be: the rows need none of them).
void BM_GroupListRightAfterAStartWith200000Rules(benchmark::State& state)
{
    static const auto text = vu::test::generatedRuleList(200'000);
    platform::Data data(text.begin(), text.end());
    int rows = 0;
    int rules = 0;
    bool loaded = false;
    for (auto _ : state) {
        state.PauseTiming();
        auto user = std::make_unique<BenchUser>();
        std::optional<bool> imported;
        user->filters().importFilters(data, "generated.txt", std::nullopt, std::nullopt, true, std::nullopt,
            vu::FilterManager::kEnabledFlag, [&](bool result) { imported = result; });
        runUntilSet(imported);
        settleAll();
        user->restart();
        state.ResumeTiming();
        auto& filters = user->filters();
        rows = filters.groupCount();
        int counted = 0;
        for (int row = 0; row < rows; ++row) {
            benchmark::DoNotOptimize(filters.groupSummary(row));
            counted += filters.groupFilterCount(row);
        }
        state.PauseTiming();
        loaded = filters.isLoaded();
        if (!*imported || counted == 0)
            state.SkipWithError("the groups do not show the rules imported");
        rules = counted;
        user.reset();
        state.ResumeTiming();
    }
    state.counters["groups"] = rows;
    state.counters["rules"] = rules;
    state.counters["recordsReadBefore"] = loaded ? 1 : 0;
}
BENCHMARK(BM_GroupListRightAfterAStartWith200000Rules)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// A list of a million rules read from a file (no address), as the downloads' "Install" brings it:
// it becomes groups whose rules "filters.plist" holds inline. The longest pass of the main loop
// from the import until its save 2 s later is written (goal: under 50 ms).
void BM_FileImportOfAMillionRulesAndItsSave(benchmark::State& state)
{
    static const auto text = vu::test::generatedRuleList(1'000'000);
    platform::Data data(text.begin(), text.end());
    auto nothing = [](BenchUser&) -> Failure { return nullptr; };
    measure(state, nothing, [&](BenchUser& user) -> Failure {
        std::optional<bool> imported;
        user.filters().importFilters(data, "generated.txt", std::nullopt, std::nullopt, true, std::nullopt,
            vu::FilterManager::kEnabledFlag, [&](bool result) { imported = result; });
        runUntilSet(imported);
        auto& loop = platform::RunLoop::main();
        // The save is due kSaveDelay after the import's last change.
        auto saveDue = std::chrono::steady_clock::now()
            + std::chrono::duration<double>(vu::FilterManager::kSaveDelay + 0.5);
        while (std::chrono::steady_clock::now() < saveDue) {
            loop.runUntilIdle();
            loop.waitForWork(std::chrono::milliseconds(10));
        }
        settleAll();
        return *imported ? nullptr : "the list was not taken in";
    });
}
BENCHMARK(BM_FileImportOfAMillionRulesAndItsSave)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace
