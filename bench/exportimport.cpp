// Replacing a history of 100,000 visits with a file of as many: through the export manager (the
// question answered at once, the copy kept for a failed Replace included) beside the store's own
// import of the same file. The manager's run should stay within 1.5 times the store's.
#include "BenchDataRoot.h"

#include "models/accounts/ExportImportManager.h"
#include "models/bookmarks/History.h"
#include "platform/runloop/RunLoop.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Window.h"
#include "users/User.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cstdlib>

namespace {

constexpr int kVisits = 100'000;

struct HistoryBench {
    HistoryBench()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "vu-bench-export-XXXXXX").string();
        root = mkdtemp(pattern.data()) ? std::filesystem::path(pattern) : std::filesystem::path("/tmp/vu-bench-export");
        useBenchDataRoot(root);
        user = &vu::UserManager::shared().adminUser();
        platform::Array visits;
        for (int index = 0; index < kVisits; ++index) {
            visits.push_back(platform::Dictionary { { "url", fmt::format("https://site{}.example/page/{}", index % 997, index) },
                { "title", fmt::format("Page {}", index) }, { "date", 700000000.0 + index } });
        }
        user->history().setItems(std::move(visits));
        file = *user->history().exportData();
        window = std::make_shared<platform::Window>(platform::Rect { {}, { 1024, 768 } });
        window->setRootViewController(screen);
        window->makeKeyAndVisible();
    }
    ~HistoryBench()
    {
        window->close();
        std::error_code error;
        std::filesystem::remove_all(root, error);
    }

    // Answers the manager's question with "Replace" as soon as it shows.
    void answerReplace()
    {
        platform::RunLoop::main().runUntilIdle();
        auto* alert = dynamic_cast<platform::AlertController*>(screen->presentedViewController());
        if (!alert)
            return;
        for (auto& action : alert->actions()) {
            if (action->title() == "Replace") {
                alert->tapAction(*action);
                break;
            }
        }
        platform::RunLoop::main().runUntilIdle();
    }

    std::filesystem::path root;
    vu::User* user { nullptr };
    platform::Data file;
    std::shared_ptr<platform::ViewController> screen { std::make_shared<platform::ViewController>() };
    std::shared_ptr<platform::Window> window;
};

HistoryBench& bench()
{
    static HistoryBench s_bench;
    return s_bench;
}

void BM_HistoryStoreReplace(benchmark::State& state)
{
    auto& setup = bench();
    for (auto _ : state) {
        bool imported = setup.user->history().importItems(&setup.file, "History.html", false);
        benchmark::DoNotOptimize(imported);
    }
    state.counters["visits"] = static_cast<double>(setup.user->history().items().size());
}
BENCHMARK(BM_HistoryStoreReplace)->Unit(benchmark::kMillisecond);

void BM_HistoryManagerReplace(benchmark::State& state)
{
    auto& setup = bench();
    for (auto _ : state) {
        std::optional<vu::ImportOutcome> outcome;
        setup.user->exportImportManager().confirmImport(setup.file, std::nullopt, "history", "History.html",
            setup.screen.get(), [&outcome](vu::ImportOutcome result) { outcome = result; });
        setup.answerReplace();
        if (outcome != vu::ImportOutcome::imported)
            state.SkipWithError("the import did not run");
    }
    state.counters["visits"] = static_cast<double>(setup.user->history().items().size());
}
BENCHMARK(BM_HistoryManagerReplace)->Unit(benchmark::kMillisecond);

} // namespace
