// The history browser at the size of a long-used profile: 100,000 visits over 1,000 days.
// Measured: building the day list (the day groups and one row per day) and one search keystroke
// that looks through the titles and addresses of every visit of every day. And for histories of
// 100,000 and 1,000,000 pages, the main loop's longest pass while the history is read at its
// first use, replaced (also once a search built its suggestion index), or imported from a page of
// links; and how long a quit takes 0.5 s after an import of a page of a million links began (goal:
// under 1 s), the history left as it was.
#include "BenchDataRoot.h"

#include "models/bookmarks/History.h"
#include "platform/foundation/PropertyList.h"
#include "platform/runloop/ManualClock.h"
#include "platform/runloop/WorkerPool.h"
#include "platform/runloop/RunLoop.h"
#include "platform/ui/Window.h"
#include "screens/settings/HistoryViewController.h"
#include "users/Settings.h"
#include "users/User.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>

namespace {

constexpr int kDays = 1000;
constexpr int kVisitsPerDay = 100;
constexpr double kFirstDay = 700000000; // 2023-03-07, seconds since 2001-01-01

class HistoryBenchRoot {
public:
    HistoryBenchRoot()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "vu-bench-history-XXXXXX").string();
        m_path = mkdtemp(pattern.data()) ? std::filesystem::path(pattern) : std::filesystem::path("/tmp/vu-bench-history");
        useBenchDataRoot(m_path);
        m_user = std::make_unique<vu::User>("bench", true, vu::UserType::custom, "Bench");
        m_user->settings().setValue(platform::Value(kDays * kVisitsPerDay), "historySize");
        platform::Array visits;
        for (int day = 0; day < kDays; ++day) {
            for (int visit = 0; visit < kVisitsPerDay; ++visit) {
                visits.emplace_back(platform::Dictionary {
                    { "url", platform::Value(fmt::format("https://site{}.example.org/articles/{}/page-{}", visit, day, visit)) },
                    { "title", platform::Value(fmt::format("Article {} of Day {} - Example News", visit, day)) },
                    { "date", platform::Value(kFirstDay + day * 86400.0 + visit * 300.0) } });
            }
        }
        m_visits = visits;
        m_user->history().setItems(std::move(visits));
    }
    ~HistoryBenchRoot()
    {
        m_user.reset();
        std::error_code error;
        std::filesystem::remove_all(m_path, error);
    }
    vu::User& user() { return *m_user; }
    // Puts the visits back, which drops the history's day groups.
    void resetHistory() { m_user->history().setItems(m_visits); }

private:
    std::filesystem::path m_path;
    std::unique_ptr<vu::User> m_user;
    platform::Array m_visits;
};

HistoryBenchRoot& benchRoot()
{
    static HistoryBenchRoot s_root;
    return s_root;
}

struct ShownHistory {
    explicit ShownHistory(vu::User& user)
        : screen(std::make_shared<vu::HistoryViewController>(user, nullptr))
    {
        window->setRootViewController(screen);
        window->makeKeyAndVisible();
        window->layoutIfNeeded();
    }
    ~ShownHistory() { window->setRootViewController(nullptr); }
    std::shared_ptr<platform::Window> window = std::make_shared<platform::Window>(platform::Rect { {}, { 1024, 768 } });
    std::shared_ptr<vu::HistoryViewController> screen;
};

// Goal: under 100 ms from a history whose days are not grouped yet to the shown day list.
void BM_HistoryDayList(benchmark::State& state)
{
    platform::ManualClock clock;
    auto& root = benchRoot();
    for (auto _ : state) {
        state.PauseTiming();
        root.resetHistory();
        state.ResumeTiming();
        ShownHistory shown(root.user());
        benchmark::DoNotOptimize(shown.screen->days().size());
    }
}
BENCHMARK(BM_HistoryDayList)->Unit(benchmark::kMillisecond);

// Goal: under 50 ms for one keystroke over every day. Arg 0: a text no visit holds, so every
// title and address is read; arg 1: a text of one day's visits.
void BM_HistorySearchKeystroke(benchmark::State& state)
{
    platform::ManualClock clock;
    ShownHistory shown(benchRoot().user());
    auto text = state.range(0) == 0 ? "no such page" : "articles/500/";
    for (auto _ : state)
        shown.screen->applySearchFilter(text);
}
BENCHMARK(BM_HistorySearchKeystroke)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

using Clock = std::chrono::steady_clock;

double milliseconds(Clock::duration duration) { return std::chrono::duration<double, std::milli>(duration).count(); }

// A history of `count` pages, the oldest first, a minute apart.
platform::Array historyPages(int count)
{
    platform::Array pages;
    pages.reserve(static_cast<std::size_t>(count));
    for (int index = 0; index < count; ++index) {
        pages.emplace_back(platform::Dictionary {
            { "url", platform::Value(fmt::format("https://site{}.example.org/articles/{}/index.html", index % 997, index)) },
            { "title", platform::Value(fmt::format("Article number {} about topic {}", index, index % 131)) },
            { "date", platform::Value(kFirstDay + index * 60.0) } });
    }
    return pages;
}

// The main loop as a person feels it: each call made on it, and each pass it runs (a posted
// function or a timer) until the history is ready, timed; the longest is what holds the window.
class MainLoopPasses {
public:
    MainLoopPasses()
    {
        platform::RunLoop::main().setPassObserver([this](platform::RunLoop::Duration pass) {
            m_longest = std::max(m_longest, std::chrono::duration<double, std::milli>(pass).count());
        });
    }
    ~MainLoopPasses() { platform::RunLoop::main().setPassObserver({}); }

    template<typename Call> void call(const Call& made)
    {
        auto started = Clock::now();
        made();
        m_longest = std::max(m_longest, milliseconds(Clock::now() - started));
    }
    // Runs the loop until the history is ready (and its suggestion index, when it is to have one),
    // then until nothing it started is left to run.
    void runUntilReady(vu::History& history, bool withSuggestionIndex = false)
    {
        auto& loop = platform::RunLoop::main();
        while (!history.isReady() || (withSuggestionIndex && !history.suggestionIndexIsReady())) {
            loop.waitForWork(platform::RunLoop::Duration(0.001));
            loop.runUntilIdle();
        }
        loop.runUntilIdle();
    }
    double longest() const { return m_longest; }

private:
    double m_longest { 0 };
};

// A user of its own, with a history file of `count` pages written once.
class LongHistoryProfile {
public:
    explicit LongHistoryProfile(int count)
        : m_count(count)
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "vu-bench-long-history-XXXXXX").string();
        m_path = mkdtemp(pattern.data()) ? std::filesystem::path(pattern) : std::filesystem::path("/tmp/vu-bench-long-history");
        useBenchDataRoot(m_path);
        makeUser();
        auto file = *m_user->folder() / vu::History::kStorageFileName;
        std::filesystem::create_directories(file.parent_path());
        if (!platform::writePropertyListFile(file, platform::Value(historyPages(count))))
            std::abort();
    }
    ~LongHistoryProfile()
    {
        m_user.reset();
        std::error_code error;
        std::filesystem::remove_all(m_path, error);
    }

    // The user anew, whose history is read again at its first use.
    void makeUser()
    {
        m_user.reset();
        m_user = std::make_unique<vu::User>("bench", true, vu::UserType::custom, "Bench");
        m_user->settings().setValue(platform::Value(m_count + 10), "historySize");
        // The settings' own save is not the history's to time.
        m_user->settings().flush();
    }
    vu::User& user() { return *m_user; }
    int count() const { return m_count; }

private:
    int m_count;
    std::filesystem::path m_path;
    std::unique_ptr<vu::User> m_user;
};

// Builds the history's suggestion index, as the first keystroke in the address field does.
void buildSuggestionIndex(vu::History& history)
{
    history.startSuggestions("article", 1, true, true, {});
    auto& loop = platform::RunLoop::main();
    while (!history.suggestionIndexIsReady()) {
        loop.waitForWork(platform::RunLoop::Duration(0.001));
        loop.runUntilIdle();
    }
}

// The main loop's longest pass (longest_ms) for the history at its first use (a visit made at
// once waits for it), for its records replaced, and for a page of links imported in their place;
// and for its records replaced once a search built the suggestion index, which lets go of it and
// builds another. ready_ms the time until the history (and its index) is ready again. Goal:
// longest_ms under 50 ms at 1,000,000.
void BM_HistoryMainLoopLongestPass(benchmark::State& state)
{
    enum Case { firstRead, replaced, imported, replacedWithIndex };
    auto what = static_cast<Case>(state.range(1));
    LongHistoryProfile profile(static_cast<int>(state.range(0)));
    std::optional<platform::Data> page;
    if (what == imported) {
        profile.user().history().flush();
        page = profile.user().history().exportData();
    }
    double longest = 0;
    double ready = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::optional<vu::RecordList> replacement;
        // The import takes the bytes of the page, as the import of a file hands them over.
        std::optional<platform::Data> pageBytes;
        if (what == firstRead)
            profile.makeUser();
        else {
            (void)profile.user().history().items();
            if (what == replacedWithIndex)
                buildSuggestionIndex(profile.user().history());
            if (what == replaced || what == replacedWithIndex)
                replacement = vu::RecordList(historyPages(profile.count()));
            else
                pageBytes = *page;
        }
        state.ResumeTiming();
        MainLoopPasses passes;
        auto started = Clock::now();
        passes.call([&] {
            switch (what) {
            case firstRead:
                profile.user().history().addVisit(platform::URL::create("https://first.example/"), "First");
                break;
            case replaced:
            case replacedWithIndex:
                profile.user().history().setItems(std::move(*replacement));
                break;
            case imported:
                profile.user().history().startImport(std::move(*pageBytes), "History.html", false, {});
                break;
            }
        });
        passes.runUntilReady(profile.user().history(), what == replacedWithIndex);
        ready += milliseconds(Clock::now() - started);
        longest = std::max(longest, passes.longest());
        if (profile.user().history().count() < profile.count())
            state.SkipWithError("the history lost records");
    }
    state.counters["longest_ms"] = longest;
    state.counters["ready_ms"] = ready / static_cast<double>(state.iterations());
    constexpr const char* kLabels[] = { "first read", "replaced", "imported", "replaced, index built" };
    state.SetLabel(kLabels[what]);
}
BENCHMARK(BM_HistoryMainLoopLongestPass)
    ->ArgsProduct({ { 100000, 1000000 }, { 0, 1, 2, 3 } })
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A quit 0.5 s after an import of a page of a million links began, into a history of 1,000 pages:
// the time from the quit (the user's stores let go, as the browser's end does) until the workers
// are done too, as the process's end waits for them (quit_ms; goal: under 1 s). The history of the
// next start is the one from before the import.
void BM_HistoryQuitWhileAnImportIsRead(benchmark::State& state)
{
    platform::Data page;
    {
        LongHistoryProfile large(1'000'000);
        large.user().history().flush();
        page = *large.user().history().exportData();
    }
    LongHistoryProfile profile(1000);
    double quit = 0;
    for (auto _ : state) {
        state.PauseTiming();
        profile.makeUser();
        auto& history = profile.user().history();
        (void)history.items();
        auto pageBytes = page;
        history.startImport(std::move(pageBytes), "History.html", true, {});
        auto& loop = platform::RunLoop::main();
        for (auto until = Clock::now() + std::chrono::milliseconds(500); Clock::now() < until;) {
            loop.waitForWork(platform::RunLoop::Duration(0.01));
            loop.runUntilIdle();
        }
        state.ResumeTiming();
        auto started = Clock::now();
        profile.user().releaseStores({});
        platform::WorkerPool::shared().waitUntilIdle();
        quit = std::max(quit, milliseconds(Clock::now() - started));
        state.PauseTiming();
        profile.makeUser();
        if (profile.user().history().count() != 1000)
            state.SkipWithError("the history of the next start is not the one from before the import");
        state.ResumeTiming();
    }
    state.counters["quit_ms"] = quit;
}
BENCHMARK(BM_HistoryQuitWhileAnImportIsRead)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
