// Replacing a history of 100,000 visits with a file of as many: through the export manager (the
// question answered at once, the copy kept for a failed Replace included) beside the store's own
// import of the same file. The manager's run should stay within 1.5 times the store's.
// And a history page of a million links (some hundred MB) picked in the file chooser: the longest
// pass of the main loop from the pick to the Replace or Merge question (goal: what a frame takes,
// the file read on a worker), and the time to the question.
#include "BenchDataRoot.h"

#include "models/accounts/ExportImportManager.h"
#include "models/bookmarks/History.h"
#include "models/filters/LargeLists.h"
#include "platform/runloop/RunLoop.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/DocumentPickerViewController.h"
#include "platform/ui/Window.h"
#include "users/User.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <chrono>
#include <cstdlib>
#include <fstream>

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

// A history page of a million links, as the history's export writes one.
std::filesystem::path largeHistoryPage(const std::filesystem::path& folder)
{
    auto file = folder / "History.html";
    std::ofstream out(file, std::ios::binary);
    out << "<meta "
           "charset=\"UTF-8\">\r\n<title>History</title>\r\n<body>\r\n<h1>History</h1>\r\n<h2>Today</h2>\r\n<ul>\r\n";
    for (int index = 0; index < 1'000'000; ++index) {
        out << fmt::format(
            "<li><a date=\"{}\" href=\"https://site{}.example/articles/{}/a-page-of-the-site.html\">A page of "
            "site {}, number {}</a>\r\n",
            700000000 + index, index % 997, index, index % 997, index);
    }
    out << "</ul>\r\n</body>\r\n";
    return file;
}

void BM_PickedLargeHistoryPageToTheQuestion(benchmark::State& state)
{
    auto& setup = bench();
    static const auto file = largeHistoryPage(setup.root);
    auto& loop = platform::RunLoop::main();
    auto presented = [&] { return setup.screen->presentedViewController(); };
    double pickHeldMs = 0, questionMs = 0;
    for (auto _ : state) {
        setup.user->exportImportManager().importData(
            "history", vu::ImportSource(std::string("cloud")), std::nullopt, setup.screen.get(), nullptr, {});
        loop.runUntilIdle();
        auto* picker = dynamic_cast<platform::DocumentPickerViewController*>(presented());
        if (!picker) {
            state.SkipWithError("no file chooser");
            return;
        }
        vu::test::LongestMainLoopPass passes;
        auto start = std::chrono::steady_clock::now();
        // The chooser's answer comes in a pass of the main loop, as the window gives it.
        loop.post([picker] { picker->userPick({ file }); });
        platform::AlertController* question = nullptr;
        while (!(question = dynamic_cast<platform::AlertController*>(presented()))) {
            loop.runUntilIdle();
            loop.waitForWork(std::chrono::milliseconds(2));
        }
        questionMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        pickHeldMs = std::chrono::duration<double, std::milli>(passes.longest()).count();
        for (auto& action : question->actions()) {
            if (action->title() == "Cancel")
                question->tapAction(*action);
        }
        loop.runUntilIdle();
    }
    std::error_code error;
    state.counters["fileMiB"] = static_cast<double>(std::filesystem::file_size(file, error)) / (1 << 20);
    state.counters["pickHeldMs"] = pickHeldMs;
    state.counters["questionMs"] = questionMs;
}
BENCHMARK(BM_PickedLargeHistoryPageToTheQuestion)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
