// Restoring a browser pane of 300 and 600 stored tabs (the active one loads, the others wait
// until first shown) and switching the active tab of such a pane. Goals on the headless engine:
// a restore of 300 tabs under 300 ms, 600 tabs within 2.2x of that; a switch under 1 ms of our
// code, also with the run loop's work the switch leaves behind. The same restore on WebKitGTK
// (when there is a display) is the baseline, and runs to its end for 300 and 3,000 tabs.
//
// BM_RestoredSessionCostWebKitGTK restores 1, 10, 40 and 100 tabs with one shown and reports what
// the engine's processes cost once the shown page has loaded: the process tree's proportional
// memory ("pss_mib", this process and every process below it) and its process count, and, as the
// time, how long the shown page took. Goals: at 100 tabs at most 1.2x the memory of one tab, and
// the time within 1.1x of one tab's.

#include "BenchDataRoot.h"

#include "foundation/url/WebURL.h"
#include "browser/tab/BrowserTabView.h"
#include "browser/window/BrowserViewController.h"
#include "screens/commands/toolbar/ToolbarButton.h"
#include "models/loading/LoadingStores.h"
#include "platform/foundation/AppContainer.h"
#include "platform/runloop/ManualClock.h"
#include "platform/runloop/RunLoop.h"
#include "platform/ui/Window.h"
#include "platform/web/WebEngine.h"
#include "platform/web/headless/HeadlessWebEngine.h"
#include "support/TemporaryFolder.h"
#include "models/tabs/store/TabSession.h"
#include "users/Settings.h"
#include "users/User.h"
#include "users/UserManager.h"

#if VU_HAS_WEBKITGTK
#include "platform/web/webkitgtk/WebKitGTKWebEngine.h"
#endif

#include "platform/net/support/TestServers.h"
#include "support/RunUntil.h"

#include <benchmark/benchmark.h>
#include <httplib.h>
#include <chrono>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <unistd.h>

namespace {

// A data root with one user whose window session holds `count` tabs of local pages, the last
// one active; new tabs wait for their first showing.
class RestoreFixture {
public:
    // The tabs' pages: "about:blank#<index>" unless `address` names others.
    RestoreFixture(std::shared_ptr<platform::WebEngine> engine, int count,
        std::function<std::string(int)> address = [](int index) { return fmt::format("about:blank#{}", index); })
        : m_engine(std::move(engine))
    {
        platform::WebEngine::setDefaultEngine(m_engine);
        useBenchDataRoot(m_root.path());
        vu::ToolbarButton::installFactory();
        m_user = std::make_unique<vu::User>(vu::User::makeIdentifier(), true, vu::UserType::custom, "Ann");
        m_user->settings().setValue(platform::Value(true), "openDelayedBackgroundTabs");
        m_user->settings().setValue(platform::Value(std::string("about:blank")), "homePage");

        platform::Array records;
        for (int index = 0; index < count; ++index) {
            platform::Dictionary record;
            record["id"] = platform::Value(fmt::format("{:08X}-0000-4000-8000-{:012X}", index, index));
            record["url"] = platform::Value(address(index));
            record["title"] = platform::Value(fmt::format("Page {}", index));
            record["active"] = platform::Value(index == count - 1);
            records.push_back(platform::Value(std::move(record)));
        }
        platform::Dictionary pane;
        pane["tabs"] = platform::Value(std::move(records));
        platform::Dictionary window;
        window["pane"] = platform::Value(std::move(pane));
        m_user->tabSession().mutableSessions()["session"] = platform::Value(std::move(window));
    }

    ~RestoreFixture()
    {
        platform::RunLoop::main().runUntilIdle();
        m_user.reset();
        vu::LoadingStores::shared().reset();
        vu::UserManager::resetShared();
        platform::WebEngine::setDefaultEngine(nullptr);
        platform::AppContainer::setRoot({});
    }

    // A pane shown in a window whose first showing restores the tabs and builds the bars.
    std::pair<std::shared_ptr<platform::Window>, std::shared_ptr<vu::BrowserViewController>> showPane()
    {
        auto window = std::make_shared<platform::Window>(platform::Rect { 0, 0, 1000, 700 });
        auto pane = vu::BrowserViewController::make({ std::string("pane"), std::string("session"), m_user.get(), false, 1 });
        window->setRootViewController(pane);
        window->makeKeyAndVisible();
        platform::RunLoop::main().runUntilIdle();
        return { window, pane };
    }

    vu::User& user() { return *m_user; }

private:
    vu::test::TemporaryFolder m_root;
    std::shared_ptr<platform::WebEngine> m_engine;
    std::unique_ptr<vu::User> m_user;
};

void restorePane(benchmark::State& state, const std::function<std::shared_ptr<platform::WebEngine>()>& makeEngine)
{
    auto engine = makeEngine();
    if (!engine) {
        state.SkipWithError("WebKitGTK needs a display");
        return;
    }
    RestoreFixture fixture(engine, static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        auto [window, pane] = fixture.showPane();
        auto elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start);
        state.SetIterationTime(elapsed.count());
        if (static_cast<int>(pane->tabs().size()) != state.range(0))
            state.SkipWithError("the tabs did not come back");
        pane->tearDown();
        window->setRootViewController(nullptr);
        platform::RunLoop::main().runUntilIdle();
    }
}

void BM_RestorePaneHeadless(benchmark::State& state)
{
    restorePane(state, [] { return std::make_shared<platform::HeadlessWebEngine>(); });
}
BENCHMARK(BM_RestorePaneHeadless)->Arg(300)->Arg(600)->UseManualTime()->Unit(benchmark::kMillisecond);

#if VU_HAS_WEBKITGTK
void BM_RestorePaneWebKitGTK(benchmark::State& state)
{
    restorePane(state, []() -> std::shared_ptr<platform::WebEngine> { return platform::WebKitGTKWebEngine::create(); });
}
BENCHMARK(BM_RestorePaneWebKitGTK)->Arg(300)->Arg(3000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// The processes below `root` (itself included), from their parents in /proc.
std::vector<int> processTree(int root)
{
    std::map<int, std::vector<int>> children;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        auto name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        auto close = line.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream rest(line.substr(close + 2));
        char state;
        int parent = 0;
        rest >> state >> parent;
        children[parent].push_back(std::stoi(name));
    }
    std::vector<int> tree { root };
    for (std::size_t index = 0; index < tree.size(); ++index) {
        for (int child : children[tree[index]])
            tree.push_back(child);
    }
    return tree;
}

// The proportional set size of a process in KiB; 0 when it cannot be read (gone, or not ours).
long proportionalKiB(int pid)
{
    std::ifstream rollup(fmt::format("/proc/{}/smaps_rollup", pid));
    std::string key;
    long value = 0;
    while (rollup >> key) {
        if (key == "Pss:") {
            rollup >> value;
            return value;
        }
        rollup.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    }
    return 0;
}

void BM_RestoredSessionCostWebKitGTK(benchmark::State& state)
{
    auto engine = platform::WebKitGTKWebEngine::create();
    if (!engine) {
        state.SkipWithError("WebKitGTK needs a display");
        return;
    }
    vu::test::TestHTTPServer server;
    server.server().Get(R"(/page/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
        response.set_content(fmt::format("<title>Page {}</title><p>Page {}</p>", request.matches[1].str(), request.matches[1].str()),
            "text/html");
    });
    server.start();
    RestoreFixture fixture(engine, static_cast<int>(state.range(0)),
        [&server](int index) { return server.url(fmt::format("/page/{}", index)); });
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        auto [window, pane] = fixture.showPane();
        auto* shown = pane->tabs().empty() ? nullptr : pane->tabs()[pane->activeTabIndex()];
        bool loaded = vu::test::runUntil([&] { return shown && shown->webView() && shown->webView()->url() && !shown->isLoading(); });
        auto elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start);
        state.SetIterationTime(elapsed.count());
        if (!loaded)
            state.SkipWithError("the shown tab did not load");
        // The engine starts its helpers a moment after the first page: give them time to come.
        vu::test::runUntil([] { return false; }, 2);
        long kib = 0;
        auto tree = processTree(getpid());
        for (int pid : tree)
            kib += proportionalKiB(pid);
        int webViews = 0;
        for (auto* tab : pane->tabs())
            webViews += tab->webView() != nullptr;
        state.counters["pss_mib"] = static_cast<double>(kib) / 1024;
        state.counters["processes"] = static_cast<double>(tree.size());
        state.counters["web_views"] = webViews;
        pane->tearDown();
        window->setRootViewController(nullptr);
        platform::RunLoop::main().runUntilIdle();
    }
}
BENCHMARK(BM_RestoredSessionCostWebKitGTK)
    ->Arg(1)
    ->Arg(10)
    ->Arg(40)
    ->Arg(100)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
#endif

// Switches between two tabs of a pane of 30 to 3,000; with `settle`, each switch is followed by
// the run loop's work it queued (the snapshots of the two tabs and their files), as a user's
// switches are, and with `save` also by the session's save that the switch started: its timer
// fires (a manual clock moves on by the save delay) and the iteration then waits until the file
// is on disk. Goal: each tenfold of tabs costs under 12x, 3,000 tabs under 2 ms of the window's
// thread. The CPU column is that thread's time alone (a file written by another thread is not in
// it); the time column is the wall time up to the file on disk.
enum class AfterSwitch { nothing, settle, save };

void switchActiveTab(benchmark::State& state, AfterSwitch after)
{
    auto count = static_cast<int>(state.range(0));
    // Made before the pane, so that every timer of the pane and its store runs on it.
    std::optional<platform::ManualClock> clock;
    if (after == AfterSwitch::save)
        clock.emplace();
    RestoreFixture fixture(std::make_shared<platform::HeadlessWebEngine>(), count);
    auto [window, pane] = fixture.showPane();
    // The two tabs shown once and their first pages loaded and saved: the switch itself is
    // measured, not a first load or the first writing of their files.
    int other = count / 2;
    for (int index : { 0, other, count - 1 })
        pane->activateTab(index);
    platform::RunLoop::main().runUntilIdle();
    pane->saveTabs();
    platform::RunLoop::main().runUntilIdle();
    auto& session = fixture.user().tabSession();
    session.flushStore();
    int next = 0;
    for (auto _ : state) {
        pane->activateTab(next);
        if (after != AfterSwitch::nothing)
            platform::RunLoop::main().runUntilIdle();
        if (after == AfterSwitch::save) {
            if (!session.hasPendingSave())
                state.SkipWithError("the switch started no save");
            clock->advance(std::chrono::duration<double>(vu::TabSession::kSaveDelay));
            // Quitting now would find nothing left to write, only a write to wait for.
            session.flushStore();
        }
        next = next == 0 ? other : 0;
    }
    pane->tearDown();
    window->setRootViewController(nullptr);
}

void BM_SwitchActiveTab(benchmark::State& state) { switchActiveTab(state, AfterSwitch::nothing); }
BENCHMARK(BM_SwitchActiveTab)->Arg(30)->Arg(300)->Arg(3000)->Unit(benchmark::kMicrosecond);

void BM_SwitchActiveTabAndSettle(benchmark::State& state) { switchActiveTab(state, AfterSwitch::settle); }
BENCHMARK(BM_SwitchActiveTabAndSettle)->Arg(30)->Arg(300)->Arg(3000)->Unit(benchmark::kMicrosecond);

void BM_SwitchActiveTabAndSave(benchmark::State& state) { switchActiveTab(state, AfterSwitch::save); }
BENCHMARK(BM_SwitchActiveTabAndSave)->Arg(30)->Arg(300)->Arg(3000)->Unit(benchmark::kMicrosecond);

// Opens a tab in the foreground, lets its page load and its records settle, and closes it again,
// in a pane of 30 to 3,000 tabs. Goal: each tenfold of tabs costs under 12x, 3,000 tabs under 2 ms.
void BM_OpenAndCloseTab(benchmark::State& state)
{
    auto count = static_cast<int>(state.range(0));
    RestoreFixture fixture(std::make_shared<platform::HeadlessWebEngine>(), count);
    auto [window, pane] = fixture.showPane();
    auto address = vu::WebURL::create("about:blank#opened");
    for (auto _ : state) {
        pane->newTab(address, { .background = false });
        platform::RunLoop::main().runUntilIdle();
        pane->closeTab(pane->activeTabIndex(), true, false, false);
        platform::RunLoop::main().runUntilIdle();
    }
    pane->tearDown();
    window->setRootViewController(nullptr);
}
BENCHMARK(BM_OpenAndCloseTab)->Arg(30)->Arg(300)->Arg(3000)->Unit(benchmark::kMicrosecond);

} // namespace
