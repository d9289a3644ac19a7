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

#include <algorithm>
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

std::filesystem::path madeFolder(std::filesystem::path folder)
{
    std::filesystem::create_directories(folder);
    return folder;
}

// A user of its own in a data root of its own, gone with it.
class BenchUser {
public:
    BenchUser()
        : m_resources(madeFolder(m_root.path() / "resources"))
    {
        vu::PropertyList::setResourceBundle(&m_resources);
        useBenchDataRoot(m_root.path());
        m_user = std::make_unique<vu::User>("bench", true, vu::UserType::custom, "Bench");
        settleAll();
    }
    ~BenchUser()
    {
        m_user.reset();
        settleAll();
        vu::PropertyList::setResourceBundle(nullptr);
    }
    BenchUser(const BenchUser&) = delete;
    BenchUser& operator=(const BenchUser&) = delete;

    vu::FilterManager& filters() { return m_user->filters(); }

private:
    vu::test::TemporaryFolder m_root;
    platform::Bundle m_resources;
    std::unique_ptr<vu::User> m_user;
};

// Takes the list in as a download brings it, and waits until everything it set off is done.
bool takeIn(vu::FilterManager& filters, const platform::Data& data)
{
    std::optional<bool> imported;
    filters.importFilters(data, "generated.txt", platform::URL::create("https://lists.example/generated.txt"),
        std::nullopt, true, std::nullopt, vu::FilterManager::kReadExpiryFlag | vu::FilterManager::kEnabledFlag,
        [&](bool result) { imported = result; });
    auto& loop = platform::RunLoop::main();
    while (!imported) {
        loop.runUntilIdle();
        loop.waitForWork(std::chrono::milliseconds(10));
    }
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
        auto failure = prepare(user->filters());
        auto baseline = counted_heap::resetPeak();
        state.ResumeTiming();

        if (!failure) {
            vu::test::LongestMainLoopPass passes;
            failure = work(user->filters());
            longest = std::max(longest, std::chrono::duration<double, std::milli>(passes.longest()).count());
        }

        state.PauseTiming();
        if (failure)
            state.SkipWithError(failure);
        peak = std::max(peak, static_cast<double>(counted_heap::s_heapPeak.load() - baseline));
        held = static_cast<double>(counted_heap::s_heapInUse.load() - baseline);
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
    auto nothing = [](vu::FilterManager&) -> Failure { return nullptr; };
    measure(state, nothing, [&](vu::FilterManager& filters) -> Failure {
        return takeIn(filters, data) ? nullptr : "the list was not taken in";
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
    auto takeInAndForget = [&](vu::FilterManager& filters) -> Failure {
        if (!takeIn(filters, data))
            return "the list was not taken in";
        filters.purgeListFilterCache();
        settleAll();
        return nullptr;
    };
    auto readAgain = [](vu::FilterManager& filters) -> Failure {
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

// A list of a million rules read from a file (no address), as the downloads' "Install" brings it:
// it becomes groups whose rules "filters.plist" holds inline. The longest pass of the main loop
// from the import until its save 2 s later is written (goal: under 50 ms).
void BM_FileImportOfAMillionRulesAndItsSave(benchmark::State& state)
{
    static const auto text = vu::test::generatedRuleList(1'000'000);
    platform::Data data(text.begin(), text.end());
    auto nothing = [](vu::FilterManager&) -> Failure { return nullptr; };
    measure(state, nothing, [&](vu::FilterManager& filters) -> Failure {
        std::optional<bool> imported;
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
        return *imported ? nullptr : "the list was not taken in";
    });
}
BENCHMARK(BM_FileImportOfAMillionRulesAndItsSave)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace
