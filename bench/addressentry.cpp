// The address entry's suggestions over a long-used profile: a history of 100,000 (and
// 1,000,000) pages, 1,000 bookmarks in folders, a search history and open tabs. Measured: the
// time from a keystroke to the delivery of the first history and bookmark rows, from the next
// keystroke until the searches it cancels have stopped, the build of the history's index
// (on a worker) with the time it holds the main loop, and the main loop's time for each change
// of the history (a visit, a title changed by a visit again, a deletion) and for its save.
#include "foundation/storage/StorageManager.h"
#include "platform/foundation/AppContainer.h"
#include "platform/runloop/RunLoop.h"
#include "platform/runloop/WorkerPool.h"
#include "platform/security/Keychain.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "screens/addressbar/AddressEntryFakes.h"
#include "screens/addressbar/SuggestionsTextField.h"
#include "ui/controls/TextField.h"
#include "users/Settings.h"
#include "users/User.h"
#include "users/UserManager.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fmt/format.h>
#include <thread>

namespace {

using platform::Value;

std::string pageAddress(int index)
{
    return fmt::format("https://site{}.example.org/articles/{}/index.html", index % 997, index);
}

double pageDate(int index)
{
    return 700000000.0 + index;
}

platform::Array pages(int count)
{
    platform::Array list;
    list.reserve(static_cast<std::size_t>(count));
    for (int index = 0; index < count; ++index) {
        list.emplace_back(platform::Dictionary { { "url", Value(pageAddress(index)) },
            { "title", Value(fmt::format("Article number {} about topic {}", index, index % 131)) },
            { "date", Value(pageDate(index)) } });
    }
    return list;
}

using Clock = std::chrono::steady_clock;

double milliseconds(Clock::duration duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

// 1,000 bookmarks in 20 folders of 50.
platform::Array bookmarkFolders()
{
    platform::Array folders;
    for (int folder = 0; folder < 20; ++folder) {
        platform::Array childs;
        for (int index = 0; index < 50; ++index) {
            childs.emplace_back(platform::Dictionary { { "title", Value(fmt::format("Bookmark {} {}", folder, index)) },
                { "url", Value(fmt::format("https://bookmark{}.example.net/{}", folder, index)) } });
        }
        folders.emplace_back(platform::Dictionary {
            { "title", Value(fmt::format("Folder {}", folder)) }, { "childs", Value(std::move(childs)) } });
    }
    return folders;
}

// A profile with the entry open over a pane in a window.
class Profile {
public:
    explicit Profile(int historySize)
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "vu-bench-entry-XXXXXX").string();
        m_root
            = mkdtemp(pattern.data()) ? std::filesystem::path(pattern) : std::filesystem::path("/tmp/vu-bench-entry");
        platform::AppContainer::setRoot(m_root);
        vu::StorageManager::resetShared({ .documents = m_root / "Documents", .caches = m_root / "Caches" });
        platform::Keychain::setStandardFolder(m_root / "Keychain");
        vu::UserManager::resetShared();
        m_user = std::make_unique<vu::User>("bench", true, vu::UserType::custom, "Bench");
        auto& settings = m_user->settings();
        settings.setValue(Value(0), "searchSuggestions");
        settings.setValue(Value(historySize), "historySize");
        settings.setValue(Value(0), "completionMaxEntries", "quickstarter");
        for (auto source : { "searchHistory", "tabs", "history", "bookmarks" }) {
            settings.setValue(Value(5), "completionMaxEntries", source);
            settings.setValue(Value(true), "completionMatchTitle", source);
            settings.setValue(Value(true), "completionMatchAddress", source);
        }
        m_services = std::make_unique<vu::test::FakeServices>(*m_user);
        m_services->pages.setItems(pages(historySize));
        m_services->setBookmarks(bookmarkFolders());
        platform::Array terms;
        for (int index = 0; index < 500; ++index)
            terms.emplace_back(platform::Dictionary { { "term", Value(fmt::format("search term {}", index)) } });
        m_services->terms.setItems(std::move(terms));
        for (int index = 0; index < 50; ++index) {
            m_pane->openTabs.push_back({ { "title", Value(fmt::format("open tab {}", index)) },
                { "url", Value(fmt::format("https://tab{}.example/", index)) },
                { "tab", Value(std::to_string(index)) } });
        }

        m_pane->m_user = m_user.get();
        m_window->setRootViewController(m_pane);
        m_window->makeKeyAndVisible();
        m_anchor = std::make_shared<platform::View>(platform::Rect { { 10, 10 }, { 100, 30 } });
        m_pane->view().addSubview(m_anchor);
        m_field = vu::SuggestionsTextField::present(*m_anchor, *m_pane, false, {}, "", {}, {});
        settle();
    }
    ~Profile()
    {
        m_field.reset();
        m_window->close();
        m_window->setRootViewController(nullptr);
        settle();
        m_services.reset();
        m_user.reset();
        vu::UserManager::resetShared();
        std::error_code error;
        std::filesystem::remove_all(m_root, error);
    }

    void settle()
    {
        platform::WorkerPool::shared().waitUntilIdle();
        platform::RunLoop::main().runUntilIdle();
    }
    bool hasRows(std::string_view key) const
    {
        for (const auto& section : m_field->searchSuggestions()) {
            if (section.key == key)
                return !section.rows.empty();
        }
        return false;
    }
    void clearRows()
    {
        m_field->textField()->setText({});
        m_field->collectSuggestions("zzzz no match");
        settle();
    }
    void type(std::string_view text) { m_field->textField()->insertText(text); }
    vu::History& history() { return m_services->pages; }
    // Searches once and waits for the history's index, which the first search has built.
    void useHistoryIndex()
    {
        history().startSuggestions("a", 1, true, true, {});
        settle();
    }

private:
    std::unique_ptr<vu::test::FakeServices> m_services;
    std::filesystem::path m_root;
    std::unique_ptr<vu::User> m_user;
    std::shared_ptr<vu::test::FakeBrowser> m_pane = std::make_shared<vu::test::FakeBrowser>();
    std::shared_ptr<platform::Window> m_window
        = std::make_shared<platform::Window>(platform::Rect { {}, { 1024, 768 } });
    std::shared_ptr<platform::View> m_anchor;

public:
    std::shared_ptr<vu::SuggestionsTextField> m_field;
};

// From the keystroke until both the history and the bookmark rows are shown. The history holds
// "topic 7" in its newest entries, so the early delivery of the newest matches is what counts.
void BM_KeystrokeToHistoryAndBookmarkRows(benchmark::State& state)
{
    Profile profile(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        profile.clearRows();
        state.ResumeTiming();
        profile.type("o");
        while (!profile.hasRows("history") || !profile.hasRows("bookmarks")) {
            platform::RunLoop::main().waitForWork(platform::RunLoop::Duration(0.0005));
            platform::RunLoop::main().runUntilIdle();
        }
        state.PauseTiming();
        profile.settle();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_KeystrokeToHistoryAndBookmarkRows)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Typed text of 1 to 20 characters that only the oldest pages hold: the search walks the whole
// history before the first row. Measured: from the keystroke until the history rows are shown.
void BM_KeystrokeToRowsOfTheOldestPages(benchmark::State& state)
{
    Profile profile(static_cast<int>(state.range(0)));
    profile.useHistoryIndex();
    // "Article number 12 about" is the thirteenth page only; shorter texts end in the page's number.
    std::string text = std::string("article number 12 about").substr(0, static_cast<std::size_t>(state.range(1)));
    if (state.range(1) < 15)
        text = std::string("number 12 ")
                   .substr(10 - static_cast<std::size_t>(std::min<std::int64_t>(state.range(1), 10)));
    for (auto _ : state) {
        state.PauseTiming();
        profile.clearRows();
        state.ResumeTiming();
        profile.type(text);
        while (!profile.hasRows("history")) {
            platform::RunLoop::main().waitForWork(platform::RunLoop::Duration(0.0005));
            platform::RunLoop::main().runUntilIdle();
        }
        state.PauseTiming();
        profile.settle();
        state.ResumeTiming();
    }
    state.SetLabel(fmt::format("\"{}\"", text));
}
BENCHMARK(BM_KeystrokeToRowsOfTheOldestPages)
    ->Args({ 100000, 1 })
    ->Args({ 100000, 10 })
    ->Args({ 100000, 20 })
    ->Args({ 1000000, 1 })
    ->Args({ 1000000, 10 })
    ->Args({ 1000000, 20 })
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The history's suggestion index built anew (as when the records are replaced while it is in
// use; the first search starts the same build): from the start until it answers, with
// main_ms the main loop's share (starting the build, then taking it over with the visits made
// meanwhile), visit_ms the main loop's time for one visit made during the build, and longest_ms the
// longest of these calls, each of which the main loop runs in one pass: the save that a visit's
// timer starts 2.0 s later among them.
void BM_HistoryIndexBuiltOnAWorker(benchmark::State& state)
{
    Profile profile(static_cast<int>(state.range(0)));
    profile.useHistoryIndex();
    auto& history = profile.history();
    double mainTime = 0;
    double visitTime = 0;
    double longest = 0;
    int visits = 0;
    auto timed = [&](const auto& pass) {
        auto started = Clock::now();
        pass();
        auto time = milliseconds(Clock::now() - started);
        longest = std::max(longest, time);
        return time;
    };
    for (auto _ : state) {
        mainTime += timed([&] { history.didReplaceItems(); });
        if (state.range(1)) {
            visitTime += timed([&] {
                history.addVisit(
                    platform::URL::create(fmt::format("https://visit{}.example/", visits++)), "During the build");
            });
        }
        platform::WorkerPool::shared().waitUntilIdle();
        mainTime += timed([] { platform::RunLoop::main().runUntilIdle(); });
        if (!history.suggestionIndexIsReady())
            state.SkipWithError("the index was not taken over");
    }
    auto turns = static_cast<double>(state.iterations());
    state.counters["main_ms"] = mainTime / turns;
    state.counters["longest_ms"] = longest;
    if (state.range(1))
        state.counters["visit_ms"] = visitTime / turns;
}
BENCHMARK(BM_HistoryIndexBuiltOnAWorker)
    ->Args({ 100000, 0 })
    ->Args({ 1000000, 0 })
    ->Args({ 100000, 1 })
    ->Args({ 1000000, 1 })
    ->MinTime(5.0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// One change of a history at its limit whose index is built, while a keystroke's search holds its
// records: the main loop's time for it. Arg 1: 0 a visit of a new page (the oldest goes), 1 a page's
// title changed by a visit again, 2 a page deleted from the suggestions, 3 a visit deleted from
// the day screen. Goal: the same at 1,000,000 pages as at 1,000.
void BM_HistoryChange(benchmark::State& state)
{
    auto size = static_cast<int>(state.range(0));
    Profile profile(size);
    profile.useHistoryIndex();
    auto& history = profile.history();
    int turn = 0;
    for (auto _ : state) {
        // A page of the history's middle half, another one each turn.
        auto listed = size / 4 + turn % (size / 2);
        history.startSuggestions("article", 1, true, true, {});
        auto started = Clock::now();
        switch (state.range(1)) {
        case 0:
            history.addVisit(platform::URL::create(fmt::format("https://visit{}.example/", turn)), "New");
            break;
        case 1:
            history.addVisit(platform::URL::create(pageAddress(listed)), "Its title now");
            break;
        case 2:
            history.removeURL(pageAddress(listed));
            break;
        default:
            history.removeVisit(*vu::WebURL::create(pageAddress(listed)), pageDate(listed));
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - started).count());
        ++turn;
        state.PauseTiming();
        // A deleted page comes back (at the end), so that each turn deletes one.
        if (state.range(1) >= 2) {
            history.addVisit(platform::URL::create(pageAddress(listed)), "Back",
                platform::Date::fromTimeIntervalSinceReferenceDate(pageDate(listed)));
        }
        profile.settle();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_HistoryChange)
    ->ArgsProduct({ { 1000, 100000, 1000000 }, { 0, 1, 2, 3 } })
    ->Unit(benchmark::kMicrosecond)
    ->UseManualTime();

// The history's save after a visit: main_ms the main loop's time when the save timer fires (it
// hands a copy of the records to a worker), write_ms until the file is written.
void BM_HistorySave(benchmark::State& state)
{
    Profile profile(static_cast<int>(state.range(0)));
    auto& history = profile.history();
    auto waitForTheSaveTimer = [] { std::this_thread::sleep_for(std::chrono::milliseconds(2050)); };
    // The saves of the profile's own set-up (its settings) go first.
    waitForTheSaveTimer();
    profile.settle();
    double mainTime = 0;
    double writeTime = 0;
    int visits = 0;
    for (auto _ : state) {
        history.addVisit(platform::URL::create(fmt::format("https://saved{}.example/", visits++)), "Saved");
        waitForTheSaveTimer();
        auto started = Clock::now();
        platform::RunLoop::main().runUntilIdle();
        mainTime += milliseconds(Clock::now() - started);
        platform::WorkerPool::shared().waitUntilIdle();
        writeTime += milliseconds(Clock::now() - started);
        platform::RunLoop::main().runUntilIdle();
    }
    auto turns = static_cast<double>(state.iterations());
    state.counters["main_ms"] = mainTime / turns;
    state.counters["write_ms"] = writeTime / turns;
}
BENCHMARK(BM_HistorySave)->Arg(100000)->Arg(1000000)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// A keystroke whose text no page holds keeps the history search scanning; the next keystroke
// cancels it. Measured: from that keystroke until the cancelled searches have stopped.
void BM_NextKeystrokeStopsTheSearches(benchmark::State& state)
{
    Profile profile(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        profile.clearRows();
        profile.m_field->collectSuggestions("qqqq");
        state.ResumeTiming();
        profile.m_field->cancelSuggestions();
        platform::WorkerPool::shared().waitUntilIdle();
        state.PauseTiming();
        platform::RunLoop::main().runUntilIdle();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_NextKeystrokeStopsTheSearches)->Arg(100000)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace
