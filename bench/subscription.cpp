// A subscription of a million rules in the real engine, as the browser takes one: the list comes
// from a loopback server, a user's filter engine takes it in and compiles its rule lists for the
// engine, and a web view loads a page with the rule lists the page gets. Printed: the longest time
// the main loop's thread was held from the download's start to the filtered page (goal: under
// 100 ms), and over the 15 s after it, when the list's rules leave memory; each as a 5 ms heartbeat
// on the main loop sees it (any work on the thread delays it) and as the loop's own longest pass.
// The tab shows a page before the list comes, as a browser's tab does: the engine's first load in a
// process holds the loop inside webkit_web_view_load_request while it starts its web process (it
// asks the session bus for the accessibility bus's address and waits for the sandbox's D-Bus
// proxy), a cost of the browser's start that no list changes; it is printed on its own.
// Run under a display and a session bus, as a desktop has them:
//   GTK_A11Y=none xvfb-run -a dbus-run-session build/bench/bench_subscription

#include <benchmark/benchmark.h>

#if VU_HAS_WEBKITGTK

#include "BenchUser.h"
#include "models/filters/LargeLists.h"
#include "platform/net/URLRequest.h"
#include "platform/web/UserContentController.h"
#include "platform/web/WebEngine.h"
#include "platform/web/WebView.h"
#include "platform/web/WebViewConfiguration.h"
#include "platform/web/WebsiteDataStore.h"
#include "platform/web/webkitgtk/WebKitGTKWebEngine.h"
#include "platform/web/webkitgtk/support/LoadEndCounter.h"

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// The longest gap between two beats of a timer due every 5 ms, beyond the 5 ms: how long the
// main loop's thread was held by anything, ours or the engine's.
class Heartbeat {
public:
    static constexpr auto kInterval = std::chrono::milliseconds(5);

    Heartbeat()
        : m_last(Clock::now())
    {
        m_timer = platform::RunLoop::main().scheduleRepeatingTimer(kInterval, [this] {
            auto now = Clock::now();
            m_longest = std::max(m_longest, now - m_last - std::chrono::duration_cast<Clock::duration>(kInterval));
            m_last = now;
        });
    }
    double longestMilliseconds() const { return std::chrono::duration<double, std::milli>(m_longest).count(); }

private:
    Clock::time_point m_last;
    Clock::duration m_longest { 0 };
    std::unique_ptr<platform::Timer> m_timer;
};

// Serves the list and a page on 127.0.0.1.
class ListServer {
public:
    explicit ListServer(std::string list)
        : m_list(std::move(list))
    {
        m_server.Get("/list.txt", [this](const httplib::Request&, httplib::Response& response) {
            response.set_content(m_list, "text/plain");
        });
        m_server.Get("/start", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("<!doctype html><title>Start</title><p>The tab's first page", "text/html");
        });
        m_server.Get("/page", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("<!doctype html><title>Page</title><p>A page <img src='/ad.png'>", "text/html");
        });
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        while (m_port > 0 && !m_server.is_running())
            std::this_thread::yield();
    }
    ~ListServer()
    {
        m_server.stop();
        m_thread.join();
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(m_port) + path; }

private:
    std::string m_list;
    httplib::Server m_server;
    int m_port { -1 };
    std::thread m_thread;
};

bool runUntil(const std::function<bool()>& condition, std::chrono::seconds limit)
{
    auto deadline = Clock::now() + limit;
    auto& loop = platform::RunLoop::main();
    while (!condition()) {
        if (Clock::now() > deadline)
            return false;
        loop.runUntilIdle();
        loop.waitForWork(std::chrono::milliseconds(2));
    }
    return true;
}

void BM_SubscribedMillionRulesToTheFirstFilteredPage(benchmark::State& state)
{
    auto engine = platform::WebKitGTKWebEngine::create();
    if (!engine) {
        state.SkipWithError("the WebKitGTK engine needs a display: run under xvfb-run -a");
        return;
    }
    platform::WebEngine::setDefaultEngine(engine);
    ListServer server(vu::test::generatedRuleList(1'000'000));
    double firstLoadHeartbeat = 0, toPageHeartbeat = 0, toPagePass = 0, afterHeartbeat = 0, afterPass = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto user = std::make_unique<BenchUser>();
        auto& filters = user->filters();
        filters.customCollections();
        // The tab is there before the list comes, as in the browser.
        auto controller = std::make_shared<platform::UserContentController>();
        platform::WebViewConfiguration configuration;
        configuration.setUserContentController(controller);
        configuration.setWebsiteDataStore(platform::WebsiteDataStore::dataStoreInFolder(user->folder() / "web"));
        auto counter = std::make_shared<vu::test::LoadEndCounter>();
        auto webView = platform::WebView::create({ { 0, 0 }, { 800, 600 } }, std::move(configuration), engine);
        webView->setNavigationDelegate(counter);
        {
            Heartbeat heartbeat;
            webView->loadRequest(platform::URLRequest(*platform::URL::create(server.url("/start"))));
            if (!runUntil([&] { return counter->ended() > 0; }, std::chrono::seconds(60)) || !counter->finished) {
                state.SkipWithError("the tab's first page did not load");
                return;
            }
            firstLoadHeartbeat = heartbeat.longestMilliseconds();
        }
        settleAll();
        state.ResumeTiming();
        {
            Heartbeat heartbeat;
            vu::test::LongestMainLoopPass passes;
            std::optional<bool> imported;
            filters.downloadFilterList(*platform::URL::create(server.url("/list.txt")), std::string("Generated"), 0, true,
                [&](bool result) { imported = result; });
            if (!runUntil([&] { return imported.has_value(); }, std::chrono::seconds(600)) || !*imported) {
                state.SkipWithError("the list was not taken in");
                return;
            }
            std::optional<std::string> key;
            filters.ruleListsForPage(true, true, "", controller, [&](std::string given) { key = std::move(given); });
            if (!runUntil([&] { return key.has_value(); }, std::chrono::seconds(600))) {
                state.SkipWithError("the page got no rule lists");
                return;
            }
            webView->loadRequest(platform::URLRequest(*platform::URL::create(server.url("/page"))));
            if (!runUntil([&] { return counter->ended() > 1; }, std::chrono::seconds(600)) || counter->finished < 2) {
                state.SkipWithError("the page did not load");
                return;
            }
            toPageHeartbeat = heartbeat.longestMilliseconds();
            toPagePass = std::chrono::duration<double, std::milli>(passes.longest()).count();
        }
        {
            Heartbeat heartbeat;
            vu::test::LongestMainLoopPass passes;
            auto end = Clock::now() + std::chrono::seconds(15);
            runUntil([&] { return Clock::now() > end; }, std::chrono::seconds(20));
            afterHeartbeat = heartbeat.longestMilliseconds();
            afterPass = std::chrono::duration<double, std::milli>(passes.longest()).count();
        }
        state.PauseTiming();
        webView.reset();
        user.reset();
        state.ResumeTiming();
    }
    platform::WebEngine::setDefaultEngine(nullptr);
    state.counters["firstLoadHeldMs"] = firstLoadHeartbeat;
    state.counters["toPageHeldMs"] = toPageHeartbeat;
    state.counters["toPagePassMs"] = toPagePass;
    state.counters["after15sHeldMs"] = afterHeartbeat;
    state.counters["after15sPassMs"] = afterPass;
}
BENCHMARK(BM_SubscribedMillionRulesToTheFirstFilteredPage)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

} // namespace

#else

namespace {

void BM_WebKitGTKUnavailable(benchmark::State& state)
{
    for (auto _ : state) { }
    state.SkipWithError("built without WebKitGTK");
}
BENCHMARK(BM_WebKitGTKUnavailable);

} // namespace

#endif
