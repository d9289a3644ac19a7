// A list of a million rules in the real engine, as the browser takes one: a subscription from a
// loopback server, and a file imported. A user's filter engine takes it in and compiles its rule
// lists for the engine, and a web view loads a page with the rule lists the page gets. Printed for
// the subscription, over five runs: the longest time the main loop's thread was held from the
// download's start to the filtered page (goal: under 100 ms), and over the 15 s after it, when the
// list's rules leave memory; each as a 5 ms heartbeat on the main loop sees it (any work on the
// thread delays it, and so does a busy machine), as the thread's own work between two beats, and as
// the loop's own longest pass; and what the process holds more after those
// 15 s than before the list: anonymous memory, and the heap of operator new alone (the browser's own
// objects, without the engine's and GLib's). For the file: the time from the import to the first
// filtered page, and to the first filtered page of the user's next start; and, once its page is
// shown, the time from one rule switched off to the next filtered page (goal: under 2 s), the engine
// compiling the one piece of the list that changed, with the pass of the main loop that ran the
// switch, as the window runs it (goal: no longer than the other passes meanwhile: the group's
// rule file is read and its rules copied on a worker).
// The tab shows a page before the list comes, as a browser's tab does: the engine's first load in a
// process holds the loop inside webkit_web_view_load_request while it starts its web process (it
// asks the session bus for the accessibility bus's address and waits for the sandbox's D-Bus
// proxy), a cost of the browser's start that no list changes; it is printed on its own.
// Run under a display and a session bus, as a desktop has them:
//   GTK_A11Y=none xvfb-run -a dbus-run-session build/bench/bench_subscription

#include <benchmark/benchmark.h>

#if VU_HAS_WEBKITGTK

#include "BenchUser.h"
#include "CountedHeap.h"
#include "models/filters/LargeLists.h"
#include "platform/net/URLRequest.h"
#include "platform/runloop/RunLoopPasses.h"
#include "platform/web/UserContentController.h"
#include "platform/web/WebEngine.h"
#include "platform/web/WebView.h"
#include "platform/web/WebViewConfiguration.h"
#include "platform/web/WebsiteDataStore.h"
#include "platform/web/webkitgtk/WebKitGTKWebEngine.h"
#include "platform/web/webkitgtk/support/LoadEndCounter.h"

#include <httplib.h>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// The longest gap between two beats of a timer due every 5 ms, beyond the 5 ms: how long the
// main loop's thread was held by anything, ours or the engine's. On a busy machine a gap is also the
// time the thread waited for a processor: the processor time the thread spent between two beats
// is the part of it that is the thread's own work.
class Heartbeat {
public:
    static constexpr auto kInterval = std::chrono::milliseconds(5);

    Heartbeat()
        : m_last(Clock::now())
        , m_lastProcessorTime(threadProcessorTime())
    {
        m_timer = platform::RunLoop::main().scheduleRepeatingTimer(kInterval, [this] {
            auto now = Clock::now();
            auto processorTime = threadProcessorTime();
            m_longest = std::max(m_longest, now - m_last - std::chrono::duration_cast<Clock::duration>(kInterval));
            m_longestWork = std::max(m_longestWork, processorTime - m_lastProcessorTime);
            m_last = now;
            m_lastProcessorTime = processorTime;
        });
    }
    double longestMilliseconds() const { return std::chrono::duration<double, std::milli>(m_longest).count(); }
    double longestWorkMilliseconds() const { return std::chrono::duration<double, std::milli>(m_longestWork).count(); }

private:
    static std::chrono::nanoseconds threadProcessorTime()
    {
        timespec time {};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
        return std::chrono::seconds(time.tv_sec) + std::chrono::nanoseconds(time.tv_nsec);
    }

    Clock::time_point m_last;
    std::chrono::nanoseconds m_lastProcessorTime;
    Clock::duration m_longest { 0 };
    std::chrono::nanoseconds m_longestWork { 0 };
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

template<typename Duration> double milliseconds(Duration duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

// The anonymous memory of the process once malloc has given back what it could, in MiB.
double anonymousMiB()
{
    malloc_trim(0);
    std::ifstream rollup("/proc/self/smaps_rollup");
    std::string line;
    while (std::getline(rollup, line)) {
        if (line.starts_with("Anonymous:"))
            return std::stod(line.substr(line.find_first_of("0123456789"))) / 1024;
    }
    return 0;
}

// A user with a tab, whose first page has loaded unless it is to be the filtered one (as on a
// start, where the tab's first page waits for the user's filters).
class TabOfAUser {
public:
    TabOfAUser(const std::shared_ptr<platform::WebKitGTKWebEngine>& engine, ListServer& server, BenchUser& user,
        bool showsAPageFirst = true)
        : m_engine(engine)
        , m_server(server)
        , m_user(user)
    {
        m_controller = std::make_shared<platform::UserContentController>();
        platform::WebViewConfiguration configuration;
        configuration.setUserContentController(m_controller);
        configuration.setWebsiteDataStore(platform::WebsiteDataStore::dataStoreInFolder(m_user.folder() / "web"));
        m_counter = std::make_shared<vu::test::LoadEndCounter>();
        m_webView = platform::WebView::create({ { 0, 0 }, { 800, 600 } }, std::move(configuration), engine);
        m_webView->setNavigationDelegate(m_counter);
        if (!showsAPageFirst) {
            m_isReady = true;
            return;
        }
        Heartbeat heartbeat;
        m_webView->loadRequest(platform::URLRequest(*platform::URL::create(server.url("/start"))));
        m_isReady = runUntil([&] { return m_counter->ended() > 0; }, std::chrono::seconds(60)) && m_counter->finished;
        m_firstLoadHeldMs = heartbeat.longestMilliseconds();
    }

    bool isReady() const { return m_isReady; }
    double firstLoadHeldMs() const { return m_firstLoadHeldMs; }

    // The page, with the rule lists it gets; false when either did not come.
    bool loadFilteredPage()
    {
        std::optional<std::string> key;
        m_user.filters().ruleListsForPage(true, true, "", m_controller, [&](std::string given) { key = std::move(given); });
        if (!runUntil([&] { return key.has_value(); }, std::chrono::seconds(900)))
            return false;
        auto loads = m_counter->ended();
        m_webView->loadRequest(platform::URLRequest(*platform::URL::create(m_server.url("/page"))));
        return runUntil([&] { return m_counter->ended() > loads; }, std::chrono::seconds(600))
            && m_counter->finished == loads + 1;
    }

private:
    std::shared_ptr<platform::WebKitGTKWebEngine> m_engine;
    ListServer& m_server;
    BenchUser& m_user;
    std::shared_ptr<platform::UserContentController> m_controller;
    std::shared_ptr<vu::test::LoadEndCounter> m_counter;
    std::shared_ptr<platform::WebView> m_webView;
    bool m_isReady { false };
    double m_firstLoadHeldMs { 0 };
};

// How long the main loop was held while something ran: by the heartbeat, the thread's own work
// between two beats, and the loop's own passes.
struct Held {
    double heartbeatMs { 0 };
    double workMs { 0 };
    double passMs { 0 };
};

template<typename Function> Held measureHeld(Function&& function)
{
    Heartbeat heartbeat;
    vu::test::LongestMainLoopPass passes;
    function();
    return { heartbeat.longestMilliseconds(), heartbeat.longestWorkMilliseconds(), milliseconds(passes.longest()) };
}

// The passes of the main loop while it lives: the one that ran what runInItsOwnPass() was given,
// and the longest of the others.
class MarkedPass {
public:
    MarkedPass()
    {
        platform::RunLoop::main().setPassObserver([this](platform::RunLoop::Duration pass) {
            if (platform::mainLoopPassCount() == m_markedPass)
                m_marked = pass;
            else
                m_longestOther = std::max(m_longestOther, pass);
        });
    }
    ~MarkedPass() { platform::RunLoop::main().setPassObserver({}); }
    MarkedPass(const MarkedPass&) = delete;
    MarkedPass& operator=(const MarkedPass&) = delete;

    // Runs the function in a pass of its own, as the window runs what a person does; returns once
    // it ran.
    void runInItsOwnPass(const std::function<void()>& function)
    {
        bool ran = false;
        platform::RunLoop::main().post([&] {
            m_markedPass = platform::mainLoopPassCount();
            function();
            ran = true;
        });
        runUntil([&] { return ran; }, std::chrono::seconds(600));
    }
    double markedMilliseconds() const { return milliseconds(m_marked); }
    double longestOtherMilliseconds() const { return milliseconds(m_longestOther); }

private:
    std::uint64_t m_markedPass { 0 };
    platform::RunLoop::Duration m_marked { 0 };
    platform::RunLoop::Duration m_longestOther { 0 };
};

// A measured stretch's counters, named after it: the longest gap between heartbeats, the main
// thread's own work in it, and the longest main-loop pass.
void setHeldCounters(benchmark::State& state, const std::string& name, const Held& held)
{
    state.counters[name + "HeldMs"] = held.heartbeatMs;
    state.counters[name + "WorkMs"] = held.workMs;
    state.counters[name + "PassMs"] = held.passMs;
}

// The engine the benchmarks load pages with, made the default; none (and the benchmark skipped)
// without a display.
std::shared_ptr<platform::WebKitGTKWebEngine> defaultEngineOrSkip(benchmark::State& state)
{
    auto engine = platform::WebKitGTKWebEngine::create();
    if (!engine) {
        state.SkipWithError("the WebKitGTK engine needs a display: run under xvfb-run -a");
        return nullptr;
    }
    platform::WebEngine::setDefaultEngine(engine);
    return engine;
}

// A tab of a new user at its first page, the user's filters read before the list comes; none (and
// the benchmark skipped) when the page did not load.
std::unique_ptr<TabOfAUser> tabOfANewUserOrSkip(const std::shared_ptr<platform::WebKitGTKWebEngine>& engine,
    ListServer& server, BenchUser& user, benchmark::State& state)
{
    user.filters().customCollections();
    auto tab = std::make_unique<TabOfAUser>(engine, server, user);
    if (!tab->isReady()) {
        state.SkipWithError("the tab's first page did not load");
        return nullptr;
    }
    return tab;
}

// A list of a million rules as a file the browser has when a person opens it.
platform::Data millionRuleFile()
{
    auto text = vu::test::generatedRuleList(1'000'000);
    return platform::Data(text.begin(), text.end());
}

// Imports the file as a person who opens it does, then loads the tab's filtered page; false when
// either did not come.
bool importAndLoadFilteredPage(BenchUser& user, TabOfAUser& tab, const platform::Data& file)
{
    std::optional<bool> imported;
    user.filters().importFilters(file, "generated.txt", std::nullopt, std::nullopt, true, std::nullopt,
        vu::FilterManager::kReadExpiryFlag | vu::FilterManager::kEnabledFlag, [&](bool result) { imported = result; });
    return runUntil([&] { return imported.has_value(); }, std::chrono::seconds(900)) && *imported && tab.loadFilteredPage();
}

// Repeated, so that one lucky run cannot pass: the counters' medians over the repetitions are
// printed with the runs.
void BM_SubscribedMillionRulesToTheFirstFilteredPage(benchmark::State& state)
{
    auto engine = defaultEngineOrSkip(state);
    if (!engine)
        return;
    ListServer server(vu::test::generatedRuleList(1'000'000));
    double firstLoadHeld = 0, heldMiB = 0, heldHeapMiB = 0;
    Held toPage, after;
    for (auto _ : state) {
        state.PauseTiming();
        auto user = std::make_unique<BenchUser>();
        auto tab = tabOfANewUserOrSkip(engine, server, *user, state);
        if (!tab)
            return;
        firstLoadHeld = tab->firstLoadHeldMs();
        settleAll();
        auto memoryBefore = anonymousMiB();
        auto heapBefore = counted_heap::s_heapInUse.load();
        state.ResumeTiming();
        bool isLoaded = false;
        toPage = measureHeld([&] {
            std::optional<bool> imported;
            user->filters().downloadFilterList(*platform::URL::create(server.url("/list.txt")), std::string("Generated"), 0,
                true, [&](bool result) { imported = result; });
            isLoaded = runUntil([&] { return imported.has_value(); }, std::chrono::seconds(600)) && *imported
                && tab->loadFilteredPage();
        });
        if (!isLoaded) {
            state.SkipWithError("the list was not taken in, or the filtered page did not load");
            return;
        }
        // The list's rules leave memory 10 s after their last use.
        after = measureHeld([] {
            auto end = Clock::now() + std::chrono::seconds(15);
            runUntil([&] { return Clock::now() > end; }, std::chrono::seconds(20));
        });
        state.PauseTiming();
        heldMiB = anonymousMiB() - memoryBefore;
        heldHeapMiB = (static_cast<double>(counted_heap::s_heapInUse.load()) - static_cast<double>(heapBefore)) / (1 << 20);
        tab.reset();
        user.reset();
        state.ResumeTiming();
    }
    platform::WebEngine::setDefaultEngine(nullptr);
    state.counters["firstLoadHeldMs"] = firstLoadHeld;
    setHeldCounters(state, "toPage", toPage);
    setHeldCounters(state, "after15s", after);
    state.counters["heldAnonMiB"] = heldMiB;
    state.counters["heldHeapMiB"] = heldHeapMiB;
}
BENCHMARK(BM_SubscribedMillionRulesToTheFirstFilteredPage)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1)->Repetitions(5);

// A list of a million rules imported from a file: the time to the first filtered page, the engine
// compiling the list's pieces while the page waits; then the same user's next start, which finds
// the pieces compiled. Each start's time is the measured time of its own counter, in seconds.
void BM_ImportedMillionRulesToTheFirstFilteredPage(benchmark::State& state)
{
    auto engine = defaultEngineOrSkip(state);
    if (!engine)
        return;
    ListServer server({});
    auto file = millionRuleFile();
    double importSeconds = 0, restartSeconds = 0;
    Held toPage, restartToPage;
    for (auto _ : state) {
        state.PauseTiming();
        auto user = std::make_unique<BenchUser>();
        auto tab = tabOfANewUserOrSkip(engine, server, *user, state);
        if (!tab)
            return;
        settleAll();
        state.ResumeTiming();
        bool isLoaded = false;
        auto start = Clock::now();
        toPage = measureHeld([&] { isLoaded = importAndLoadFilteredPage(*user, *tab, file); });
        importSeconds = std::chrono::duration<double>(Clock::now() - start).count();
        if (!isLoaded) {
            state.SkipWithError("the file was not taken in, or the filtered page did not load");
            return;
        }
        // The next start: the engine and its lists let go, the user's filters read anew.
        state.PauseTiming();
        settleAll();
        tab.reset();
        user->restart();
        state.ResumeTiming();
        start = Clock::now();
        restartToPage = measureHeld([&] {
            TabOfAUser next(engine, server, *user, false);
            isLoaded = next.isReady() && next.loadFilteredPage();
        });
        restartSeconds = std::chrono::duration<double>(Clock::now() - start).count();
        if (!isLoaded) {
            state.SkipWithError("the next start's filtered page did not load");
            return;
        }
        state.PauseTiming();
        user.reset();
        state.ResumeTiming();
    }
    platform::WebEngine::setDefaultEngine(nullptr);
    state.counters["importToPageS"] = importSeconds;
    setHeldCounters(state, "import", toPage);
    state.counters["restartToPageS"] = restartSeconds;
    setHeldCounters(state, "restart", restartToPage);
}
BENCHMARK(BM_ImportedMillionRulesToTheFirstFilteredPage)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

// A list of a million rules imported from a file, its page shown; then one rule of its first group
// switched off: the time from the switch to the next filtered page, which waits for the group's rule
// list, in seconds, and how long the main loop was held meanwhile.
void BM_OneRuleSwitchedInAMillionRulesToTheNextFilteredPage(benchmark::State& state)
{
    auto engine = defaultEngineOrSkip(state);
    if (!engine)
        return;
    ListServer server({});
    auto file = millionRuleFile();
    double switchSeconds = 0, switchPass = 0, otherPass = 0;
    Held switchToPage;
    for (auto _ : state) {
        state.PauseTiming();
        auto user = std::make_unique<BenchUser>();
        auto tab = tabOfANewUserOrSkip(engine, server, *user, state);
        if (!tab)
            return;
        if (!importAndLoadFilteredPage(*user, *tab, file)) {
            state.SkipWithError("the file was not taken in, or the filtered page did not load");
            return;
        }
        settleAll();
        state.ResumeTiming();
        bool isLoaded = false;
        auto start = Clock::now();
        {
            Heartbeat heartbeat;
            MarkedPass passes;
            passes.runInItsOwnPass([&] { user->filters().setCustomFilterEnabled(0, 1000, false, false); });
            isLoaded = tab->loadFilteredPage();
            switchToPage = { heartbeat.longestMilliseconds(), heartbeat.longestWorkMilliseconds(), 0 };
            switchPass = passes.markedMilliseconds();
            otherPass = passes.longestOtherMilliseconds();
        }
        switchSeconds = std::chrono::duration<double>(Clock::now() - start).count();
        if (!isLoaded) {
            state.SkipWithError("the filtered page after the switch did not load");
            return;
        }
        state.PauseTiming();
        settleAll();
        tab.reset();
        user.reset();
        state.ResumeTiming();
    }
    platform::WebEngine::setDefaultEngine(nullptr);
    state.counters["switchToPageS"] = switchSeconds;
    // The switch's own pass, the longest other pass until the page, and the heartbeat's longest gap
    // with the main thread's own work in it.
    state.counters["switchHeldMs"] = switchPass;
    state.counters["otherPassMs"] = otherPass;
    state.counters["switchGapMs"] = switchToPage.heartbeatMs;
    state.counters["switchWorkMs"] = switchToPage.workMs;
}
BENCHMARK(BM_OneRuleSwitchedInAMillionRulesToTheNextFilteredPage)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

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
