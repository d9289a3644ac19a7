// Item collections at the sizes a long-used profile reaches: saving a large list, and the
// address-field suggestion search over a large history with its cancellation.
#include "users/collections/ItemsCollection.h"
#include "foundation/storage/StorageManager.h"
#include "platform/runloop/RunLoop.h"
#include "platform/runloop/WorkerPool.h"
#include "platform/security/Keychain.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <string>
#include <filesystem>
#include <fmt/format.h>
#include <thread>

namespace {

class BenchCollection : public vu::ItemsCollection {
public:
    using ItemsCollection::ItemsCollection;
    std::optional<std::string> storageFileName() const override { return "bench.plist"; }
};

class HistoryCollection : public vu::ItemsCollection {
public:
    using ItemsCollection::ItemsCollection;
    bool suggestionsNewestFirst() const override { return true; }
};

// A temporary data root for the whole run, removed at exit.
class BenchRoot {
public:
    BenchRoot()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "vu-bench-XXXXXX").string();
        m_path = mkdtemp(pattern.data()) ? std::filesystem::path(pattern) : std::filesystem::path("/tmp/vu-bench");
        vu::StorageManager::resetShared({ .documents = m_path / "Documents" });
        platform::Keychain::setStandardFolder(m_path / "Keychain");
    }
    ~BenchRoot()
    {
        std::error_code error;
        std::filesystem::remove_all(m_path, error);
    }
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

const std::filesystem::path& benchFolder()
{
    static BenchRoot s_root;
    return s_root.path();
}

platform::Array pages(int count)
{
    platform::Array list;
    list.reserve(static_cast<std::size_t>(count));
    for (int index = 0; index < count; ++index) {
        list.emplace_back(platform::Dictionary {
            { "url", platform::Value(fmt::format("https://site{}.example.org/articles/{}/index.html", index % 997, index)) },
            { "title", platform::Value(fmt::format("Article number {} about topic {}", index, index % 131)) },
            { "date", platform::Value(700000000.0 + index) } });
    }
    return list;
}

void BM_LoadChangeOneAndSave50000(benchmark::State& state)
{
    auto folder = benchFolder() / "save";
    std::filesystem::create_directories(folder);
    {
        auto seed = vu::ItemsCollection::create<BenchCollection>(nullptr, folder);
        seed->setItems(pages(50000));
        seed->setNeedsSave(false, true);
    }
    for (auto _ : state) {
        auto collection = vu::ItemsCollection::create<BenchCollection>(nullptr, folder);
        auto record = *collection->item(25000);
        record.insert_or_assign("title", platform::Value("Changed"));
        collection->replaceItem(25000, record, false, false);
        // The change armed the 2 s save; a "save now" would ride on it, so the save is flushed.
        collection->flush();
        collection.reset();
        benchmark::DoNotOptimize(folder);
        state.PauseTiming();
        platform::RunLoop::main().runUntilIdle();
        state.ResumeTiming();
    }
    if (std::filesystem::file_size(folder / "bench.plist") == 0)
        state.SkipWithError("nothing was saved");
}
BENCHMARK(BM_LoadChangeOneAndSave50000)->Unit(benchmark::kMillisecond);

// A change and the save it leads to, in a collection of 10,000 and of 1,000,000 records: the time
// per record at the larger size within 1.5x of that at the smaller (items per second compare).
void BM_ChangeOneAndSave(benchmark::State& state)
{
    auto count = static_cast<int>(state.range(0));
    auto folder = benchFolder() / fmt::format("save-{}", count);
    std::filesystem::create_directories(folder);
    auto collection = vu::ItemsCollection::create<BenchCollection>(nullptr, folder);
    collection->setItems(pages(count));
    auto middle = count / 2;
    for (auto _ : state) {
        auto record = *collection->item(middle);
        record.insert_or_assign("title", platform::Value(fmt::format("Changed {}", state.iterations())));
        collection->replaceItem(middle, record, false, false);
        collection->flush();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * count);
    collection.reset();
    platform::RunLoop::main().runUntilIdle();
}
BENCHMARK(BM_ChangeOneAndSave)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// The search itself on one core: the time until the first results are ready.
void BM_SuggestionSearch100000(benchmark::State& state, std::string term)
{
    auto records = pages(100000);
    vu::ItemsCollection::SuggestionQuery query { term, 10, true, true, true, "title" };
    for (auto _ : state) {
        vu::ItemsCollection::Suggestions results;
        vu::ItemsCollection::searchItems(query, records, results);
        benchmark::DoNotOptimize(results);
    }
}
BENCHMARK_CAPTURE(BM_SuggestionSearch100000, twoLetters, std::string("ar"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SuggestionSearch100000, sixLetters, std::string("zz9999"))->Unit(benchmark::kMillisecond);

// From the keystroke to the results on the main loop, through the worker pool.
void BM_SuggestionsDelivered100000(benchmark::State& state, std::string term)
{
    benchFolder();
    HistoryCollection history(nullptr, std::nullopt);
    history.setItems(pages(100000));
    for (auto _ : state) {
        bool delivered = false;
        history.startSuggestions(term, 10, true, true, [&](vu::ItemsCollection::Suggestions) { delivered = true; });
        while (!delivered) {
            platform::WorkerPool::shared().waitUntilIdle();
            platform::RunLoop::main().runUntilIdle();
        }
    }
}
BENCHMARK_CAPTURE(BM_SuggestionsDelivered100000, twoLetters, std::string("ar"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SuggestionsDelivered100000, sixLetters, std::string("zz9999"))->Unit(benchmark::kMillisecond);

// A search that finds nothing scans the whole history; the next keystroke cancels it. The
// time measured is from the cancel until the worker is free again.
void BM_CancelRunningSearch100000(benchmark::State& state)
{
    benchFolder();
    HistoryCollection history(nullptr, std::nullopt);
    history.setItems(pages(100000));
    for (auto _ : state) {
        state.PauseTiming();
        history.startSuggestions("no such text", 10, true, true, [](vu::ItemsCollection::Suggestions) { });
        std::this_thread::sleep_for(std::chrono::microseconds(500));
        state.ResumeTiming();
        history.cancelSuggestions();
        platform::WorkerPool::shared().waitUntilIdle();
    }
    platform::RunLoop::main().runUntilIdle();
}
BENCHMARK(BM_CancelRunningSearch100000)->Unit(benchmark::kMicrosecond);

} // namespace
