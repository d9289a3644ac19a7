// Taking in a subscription of a million rules, and a hosts file of a million lines, as a download
// brings them: the longest pass of the main loop while the list is read, its rule files written
// and its rule lists compiled (goal: under 50 ms), and the peak heap against the heap the list's
// records hold once taken in (goal: about twice).

#include "BenchDataRoot.h"
#include "models/filters/FilterManager.h"
#include "models/filters/LargeLists.h"
#include "foundation/storage/PropertyList.h"
#include "platform/foundation/Bundle.h"
#include "platform/runloop/WorkerPool.h"
#include "support/TemporaryFolder.h"
#include "users/User.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "CountedHeap.h"

namespace {

// Lets the workers and the main loop run until neither has anything left to do.
void settleAll()
{
    do
        platform::WorkerPool::shared().waitUntilIdle();
    while (platform::RunLoop::main().runUntilIdle() > 0);
}

void importLargeList(benchmark::State& state, const std::string& text)
{
    platform::Data data(text.begin(), text.end());
    double longest = 0;
    double peak = 0;
    double held = 0;
    for (auto _ : state) {
        state.PauseTiming();
        vu::test::TemporaryFolder root;
        std::filesystem::create_directories(root.path() / "resources");
        platform::Bundle resources(root.path() / "resources");
        vu::PropertyList::setResourceBundle(&resources);
        useBenchDataRoot(root.path());
        auto user = std::make_unique<vu::User>("bench", true, vu::UserType::custom, "Bench");
        auto& filters = user->filters();
        settleAll();
        auto baseline = counted_heap::resetPeak();
        state.ResumeTiming();

        std::optional<bool> imported;
        {
            vu::test::LongestMainLoopPass passes;
            filters.importFilters(data, "generated.txt", platform::URL::create("https://lists.example/generated.txt"),
                std::nullopt, true, std::nullopt, vu::FilterManager::kReadExpiryFlag | vu::FilterManager::kEnabledFlag,
                [&](bool result) { imported = result; });
            auto& loop = platform::RunLoop::main();
            while (!imported) {
                loop.runUntilIdle();
                loop.waitForWork(std::chrono::milliseconds(10));
            }
            settleAll();
            longest = std::max(longest, std::chrono::duration<double, std::milli>(passes.longest()).count());
        }

        state.PauseTiming();
        if (!*imported)
            state.SkipWithError("the list was not taken in");
        peak = std::max(peak, static_cast<double>(counted_heap::s_heapPeak.load() - baseline));
        held = static_cast<double>(counted_heap::s_heapInUse.load() - baseline);
        user.reset();
        settleAll();
        vu::PropertyList::setResourceBundle(nullptr);
        state.ResumeTiming();
    }
    state.counters["longestPassMs"] = longest;
    state.counters["peakHeapMB"] = peak / (1024 * 1024);
    state.counters["heldHeapMB"] = held / (1024 * 1024);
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

} // namespace

namespace {

// A list of a million rules read from a file (no address), as the downloads' "Install" brings it:
// it becomes groups whose rules "filters.plist" holds inline. The longest pass of the main loop
// from the import until its save 2 s later is written (goal: under 50 ms).
void BM_FileImportOfAMillionRulesAndItsSave(benchmark::State& state)
{
    static const auto text = vu::test::generatedRuleList(1'000'000);
    platform::Data data(text.begin(), text.end());
    double longest = 0;
    double peak = 0;
    double held = 0;
    for (auto _ : state) {
        state.PauseTiming();
        vu::test::TemporaryFolder root;
        std::filesystem::create_directories(root.path() / "resources");
        platform::Bundle resources(root.path() / "resources");
        vu::PropertyList::setResourceBundle(&resources);
        useBenchDataRoot(root.path());
        auto user = std::make_unique<vu::User>("bench", true, vu::UserType::custom, "Bench");
        auto& filters = user->filters();
        settleAll();
        auto baseline = counted_heap::resetPeak();
        state.ResumeTiming();

        std::optional<bool> imported;
        {
            vu::test::LongestMainLoopPass passes;
            filters.importFilters(data, "generated.txt", std::nullopt, std::nullopt, true, std::nullopt,
                vu::FilterManager::kEnabledFlag, [&](bool result) { imported = result; });
            auto& loop = platform::RunLoop::main();
            while (!imported) {
                loop.runUntilIdle();
                loop.waitForWork(std::chrono::milliseconds(10));
            }
            // The save is due kSaveDelay after the import's last change.
            auto saveDue = std::chrono::steady_clock::now()
                + std::chrono::duration<double>(vu::FilterManager::kSaveDelay + 0.5);
            while (std::chrono::steady_clock::now() < saveDue) {
                loop.runUntilIdle();
                loop.waitForWork(std::chrono::milliseconds(10));
            }
            settleAll();
            longest = std::max(longest, std::chrono::duration<double, std::milli>(passes.longest()).count());
        }

        state.PauseTiming();
        if (!*imported)
            state.SkipWithError("the list was not taken in");
        peak = std::max(peak, static_cast<double>(counted_heap::s_heapPeak.load() - baseline));
        held = static_cast<double>(counted_heap::s_heapInUse.load() - baseline);
        user.reset();
        settleAll();
        vu::PropertyList::setResourceBundle(nullptr);
        state.ResumeTiming();
    }
    state.counters["longestPassMs"] = longest;
    state.counters["peakHeapMB"] = peak / (1024 * 1024);
    state.counters["heldHeapMB"] = held / (1024 * 1024);
}
BENCHMARK(BM_FileImportOfAMillionRulesAndItsSave)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace
