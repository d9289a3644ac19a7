// The tab store of a heavy user: tabs over the pane's own list and 50 named groups, at 1,000
// and 10,000 tabs. The debounced save (a burst of saveTabs and tab-list edits ending in one
// write of each file) and the load (a new store reading both files) are measured beside the
// platform's binary property-list write and read of the same records, in the same run.
// Goals: per tab, 10,000 within 1.3x of 1,000; save and load each within 2x of the plain
// property-list write and read. Filling a named group tab by tab writes its file once.
// The save and the plain write count the CPU time of every thread (a file may be written off
// the main loop), and each burst waits until its files are on disk. A window minimised while every
// worker is busy (a large list read, a file written) flushes the store: goal under 50 ms at 10,000
// tabs, the write queued behind the workers made by the flush itself.

#include "platform/foundation/PropertyList.h"
#include "platform/runloop/ManualClock.h"
#include "platform/runloop/RunLoop.h"
#include "models/tabs/store/SessionTab.h"
#include "models/tabs/store/TabSession.h"
#include "support/BusyWorkers.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fmt/format.h>
#include <map>
#include <memory>
#include <optional>

namespace {

constexpr int kGroupCount = 50;

// An open tab whose web view was released: its record and state are kept and stay the same (their
// revisions say so, as a browser tab's do), and it takes no snapshot.
class BenchTab final : public vu::SessionTab {
public:
    explicit BenchTab(int index)
        : m_id(fmt::format("{:08X}-0000-4000-8000-{:012X}", index, index * 7919))
        , m_url(*platform::URL::create(fmt::format("https://site{}.example.org/articles/{}/index.html", index % 997, index)))
        , m_title(fmt::format("Article number {} about topic {}", index, index % 131))
        , m_state(platform::Data(256, static_cast<std::uint8_t>(index)))
    {
    }

    std::string id() const override { return m_id; }
    std::optional<platform::URL> url() const override { return m_url; }
    std::string title() const override { return m_title; }
    std::optional<platform::Data> savedState() const override { return m_state; }
    std::optional<std::uint64_t> stateRevision() const override { return 1; }
    std::optional<std::uint64_t> recordRevision() const override { return m_recordRevision; }
    bool isActive() const override { return false; }
    bool isPinned() const override { return false; }
    bool isPrivate() const override { return false; }
    bool isPurged() const override { return true; }
    platform::Size frameSize() const override { return { 800, 600 }; }
    void takeSnapshot(platform::Rect, SnapshotCompletion completion) override { completion(nullptr); }

private:
    std::string m_id;
    platform::URL m_url;
    std::string m_title;
    platform::Data m_state;
    std::uint64_t m_recordRevision { newRecordRevision() };
};

// One clock for the whole run drives the stores' timers. The main loop is made before it and the
// stores after it, so that at exit the stores go first.
platform::ManualClock& benchClock()
{
    platform::RunLoop::main();
    static platform::ManualClock s_clock;
    return s_clock;
}

// A data root per tab count for the whole run, removed at exit.
class BenchStore {
public:
    explicit BenchStore(int tabCount)
        : m_clock(benchClock())
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "vu-bench-tabs-XXXXXX").string();
        m_root = mkdtemp(pattern.data()) ? std::filesystem::path(pattern) : std::filesystem::path("/tmp/vu-bench-tabs");
        for (int index = 0; index < tabCount; ++index)
            m_tabs.emplace_back(std::make_unique<BenchTab>(index));
        auto own = tabCount / 2;
        for (int index = 0; index < own; ++index)
            m_ownTabs.push_back(m_tabs[index].get());
        m_store = std::make_unique<vu::TabSession>(nullptr, m_root);
        m_store->saveTabs("W", "1", m_ownTabs);
        for (int group = 0; group < kGroupCount; ++group) {
            auto id = m_store->addGroup(fmt::format("Group {}", group));
            m_groupIds.push_back(id);
            for (int index = own + group; index < tabCount; index += kGroupCount)
                m_store->appendTab("W", "1", id, true, m_tabs[index]->sessionDictionary());
            m_clock.advance(std::chrono::milliseconds(1));
        }
        m_clock.advance(std::chrono::seconds(1));
    }
    ~BenchStore()
    {
        m_store.reset();
        std::error_code error;
        std::filesystem::remove_all(m_root, error);
    }

    vu::TabSession& store() { return *m_store; }
    const std::vector<std::unique_ptr<BenchTab>>& tabs() const { return m_tabs; }
    std::filesystem::path folder() const { return m_root / vu::TabSession::kFolderName; }
    const std::filesystem::path& root() const { return m_root; }

    // Three saves of the pane and a few edits within one second, then the timers' writes, waited
    // for until they are on disk.
    void burst()
    {
        m_store->saveTabs("W", "1", m_ownTabs);
        m_store->setActiveTab("W", "1", "", true, 3);
        m_store->saveTabs("W", "1", m_ownTabs);
        m_store->moveTab("W", "1", "", true, 0, 5);
        m_store->saveTabs("W", "1", m_ownTabs);
        m_store->setTabPinned("W", "1", m_groupIds[7], true, 0, m_pinned = !m_pinned);
        m_clock.advance(std::chrono::duration<double>(vu::TabSession::kSaveDelay));
        m_store->flushStore();
    }

private:
    platform::ManualClock& m_clock;
    std::filesystem::path m_root;
    std::vector<std::unique_ptr<BenchTab>> m_tabs;
    std::vector<vu::SessionTab*> m_ownTabs;
    std::vector<std::string> m_groupIds;
    std::unique_ptr<vu::TabSession> m_store;
    bool m_pinned { false };
};

BenchStore& benchStore(int tabCount)
{
    benchClock();
    static std::map<int, std::unique_ptr<BenchStore>> s_stores;
    auto& entry = s_stores[tabCount];
    if (!entry)
        entry = std::make_unique<BenchStore>(tabCount);
    return *entry;
}

void countTabs(benchmark::State& state)
{
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_TabSessionSave(benchmark::State& state)
{
    auto& bench = benchStore(static_cast<int>(state.range(0)));
    for (auto _ : state)
        bench.burst();
    countTabs(state);
}
BENCHMARK(BM_TabSessionSave)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// The flush of a window minimised once the save's timer has handed the write to the worker pool,
// every worker of which is held: the time the main loop waits.
void BM_TabSessionFlushWhileTheWorkersAreBusy(benchmark::State& state)
{
    auto& bench = benchStore(static_cast<int>(state.range(0)));
    auto& store = bench.store();
    bool pinned = false;
    for (auto _ : state) {
        state.PauseTiming();
        std::optional<vu::test::BusyWorkers> busy(std::in_place);
        store.setTabPinned("W", "1", "", true, 0, pinned = !pinned);
        benchClock().advance(std::chrono::duration<double>(vu::TabSession::kSaveDelay));
        state.ResumeTiming();
        store.flushStore();
        state.PauseTiming();
        busy.reset();
        platform::WorkerPool::shared().waitUntilIdle();
        state.ResumeTiming();
    }
    countTabs(state);
}
BENCHMARK(BM_TabSessionFlushWhileTheWorkersAreBusy)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same two files written by the platform alone.
void BM_PropertyListWriteOfTheSameRecords(benchmark::State& state)
{
    auto& bench = benchStore(static_cast<int>(state.range(0)));
    platform::Value sessions(bench.store().sessions());
    platform::Value groups(bench.store().tabGroups());
    auto folder = bench.root() / "plain";
    std::filesystem::create_directories(folder);
    for (auto _ : state) {
        (void)platform::writePropertyListFile(folder / "sessions.plist", sessions);
        (void)platform::writePropertyListFile(folder / "groups.plist", groups);
    }
    countTabs(state);
}
BENCHMARK(BM_PropertyListWriteOfTheSameRecords)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();

// Fills a new named group with every tab of the store, one append at a time as opening links in
// a group does, until its file is written, and removes the group again. Goal: per tab, 10,000
// within 1.3x of 1,000 (the group's file was written once per append: 5,050 writes at 10,000).
void BM_FillNamedGroup(benchmark::State& state)
{
    auto& bench = benchStore(static_cast<int>(state.range(0)));
    auto& store = bench.store();
    for (auto _ : state) {
        auto id = store.addGroup("Filled");
        for (auto& tab : bench.tabs())
            store.appendTab("W", "1", id, true, tab->sessionDictionary());
        benchClock().advance(std::chrono::duration<double>(vu::TabSession::kSaveDelay));
        store.mutableTabGroups().pop_back();
        store.saveGroups();
    }
    countTabs(state);
}
BENCHMARK(BM_FillNamedGroup)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_TabSessionLoad(benchmark::State& state)
{
    auto& bench = benchStore(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        vu::TabSession loaded(nullptr, bench.root());
        benchmark::DoNotOptimize(loaded.sessions());
    }
    countTabs(state);
}
BENCHMARK(BM_TabSessionLoad)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_PropertyListReadOfTheSameRecords(benchmark::State& state)
{
    auto& bench = benchStore(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto sessions = platform::readPropertyListFile(bench.folder() / "sessions.plist");
        auto groups = platform::readPropertyListFile(bench.folder() / "groups.plist");
        benchmark::DoNotOptimize(sessions);
        benchmark::DoNotOptimize(groups);
    }
    countTabs(state);
}
BENCHMARK(BM_PropertyListReadOfTheSameRecords)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace
