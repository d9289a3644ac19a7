// The history browser at the size of a long-used profile: 100,000 visits over 1,000 days.
// Measured: building the day list (the day groups and one row per day) and one search keystroke
// that looks through the titles and addresses of every visit of every day.
#include "BenchDataRoot.h"

#include "models/bookmarks/History.h"
#include "platform/runloop/ManualClock.h"
#include "platform/ui/Window.h"
#include "screens/settings/HistoryViewController.h"
#include "users/Settings.h"
#include "users/User.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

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

} // namespace
