// The real engine: how long it takes to compile a large content-blocker list, and how long a
// new web view takes to show its first local page. Run under a display (xvfb-run -a).

#include <benchmark/benchmark.h>

#if VU_HAS_WEBKITGTK

#include "platform/runloop/RunLoop.h"
#include "platform/web/ContentRuleList.h"
#include "platform/web/UserContentController.h"
#include "platform/web/WebView.h"
#include "platform/web/WebsiteDataStore.h"
#include "platform/web/webkitgtk/WebKitGTKWebEngine.h"

#include "platform/web/webkitgtk/support/LoadEndCounter.h"
#include "support/RunUntil.h"
#include "support/TemporaryFolder.h"

#include <fmt/core.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

using namespace platform;

namespace {

constexpr const char* kNoDisplay = "the WebKitGTK engine needs a display: run under xvfb-run -a";

std::shared_ptr<WebKitGTKWebEngine> engine()
{
    static auto shared = WebKitGTKWebEngine::create();
    return shared;
}

// One url-filter rule per distinct host, so that the engine cannot merge them.
std::string blockerListJSON(int ruleCount)
{
    std::string json = "[";
    for (int index = 0; index < ruleCount; ++index) {
        if (index)
            json += ',';
        json += fmt::format(
            R"({{"trigger":{{"url-filter":"^https?://tracker{:05}\\.example\\.com/"}},"action":{{"type":"block"}}}})",
            index);
    }
    json += ']';
    return json;
}

// Compiled once per size by our own compiler, outside the measured time; the engine compiles
// the same JSON again when a web view gets the list.
std::shared_ptr<const ContentRuleList> blockerList(int ruleCount)
{
    static std::map<int, std::shared_ptr<const ContentRuleList>> s_lists;
    auto& list = s_lists[ruleCount];
    if (!list) {
        auto compiled = ContentRuleList::compile(fmt::format("blocker-{}", ruleCount), blockerListJSON(ruleCount));
        if (compiled)
            list = *compiled;
        else
            fmt::print(stderr, "bench_webkitgtk: {}\n", compiled.error().message);
    }
    return list;
}

// Runs the main loop until the web view's load ends; false when it failed or never ended.
bool waitForLoad(const vu::test::LoadEndCounter& counter)
{
    return vu::test::runUntil([&] { return counter.ended() > 0; }, 300) && counter.finished > 0;
}

// One measured iteration: a new web view with the configuration starts the load and waits for
// its end; the view is let go outside the measured time. False, with the benchmark skipped,
// when the page did not load.
bool measureNewWebViewLoad(
    benchmark::State& state, WebViewConfiguration configuration, const std::function<void(WebView&)>& startLoad)
{
    auto counter = std::make_shared<vu::test::LoadEndCounter>();
    auto webView = WebView::create({ { 0, 0 }, { 800, 600 } }, std::move(configuration), engine());
    webView->setNavigationDelegate(counter);
    startLoad(*webView);
    if (!waitForLoad(*counter)) {
        state.SkipWithError("the page did not load");
        return false;
    }
    state.PauseTiming();
    webView.reset();
    RunLoop::main().runUntilIdle();
    state.ResumeTiming();
    return true;
}

// From making a web view whose configuration holds a list of the given size to the end of
// its first load of a small page; the load waits for the engine to compile the list. The run
// without a list (0) is the baseline to subtract.
void BM_NewWebViewWithContentBlockerList(benchmark::State& state)
{
    if (!engine()) {
        state.SkipWithError(kNoDisplay);
        return;
    }
    auto ruleCount = static_cast<int>(state.range(0));
    auto list = ruleCount ? blockerList(ruleCount) : nullptr;
    if (ruleCount && !list) {
        state.SkipWithError("the list did not compile");
        return;
    }
    vu::test::TemporaryFolder folder("vu-bench-webkitgtk");
    // The engine keeps its compiled lists in the data store's folder; a folder of the
    // benchmark's own keeps the user's cache out of it.
    auto store = WebsiteDataStore::dataStoreInFolder(folder / "store");
    for (auto _ : state) {
        WebViewConfiguration configuration;
        configuration.setWebsiteDataStore(store);
        auto controller = std::make_shared<UserContentController>();
        // A list object of its own each time, and no compiled form kept from the last: the engine
        // compiles a list once per object, shares the result with the views that come after, and
        // loads what it compiled in an earlier run.
        if (list) {
            state.PauseTiming();
            std::error_code error;
            std::filesystem::remove_all(folder / "store" / "WebKitGTK" / "ContentFilters", error);
            controller->addContentRuleList(
                *ContentRuleList::compile(list->identifier(), *list->encodedContentRuleList()));
            state.ResumeTiming();
        }
        configuration.setUserContentController(controller);
        bool loaded = measureNewWebViewLoad(state, std::move(configuration), [](WebView& webView) {
            webView.loadHTMLString("<title>Blocked</title><img src='https://tracker00001.example.com/pixel.png'>",
                URL::create("https://example.test/"));
        });
        if (!loaded)
            return;
    }
    state.counters["rules"] = ruleCount;
}
BENCHMARK(BM_NewWebViewWithContentBlockerList)
    ->Arg(0)
    ->Arg(50000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

// From WebView::create to didFinishNavigation of an HTML file in a temporary folder.
void BM_FirstLoadOfALocalPage(benchmark::State& state)
{
    if (!engine()) {
        state.SkipWithError(kNoDisplay);
        return;
    }
    vu::test::TemporaryFolder folder("vu-bench-webkitgtk");
    auto page = folder / "page.html";
    if (!vu::test::writeFile(
            page, "<!DOCTYPE html><title>Local</title><h1>Local page</h1><p>Some text to lay out.</p>")) {
        state.SkipWithError("cannot write the page");
        return;
    }
    auto pageURL = URL::fileURLWithPath(page.string());
    auto store = WebsiteDataStore::nonPersistentDataStore();
    for (auto _ : state) {
        WebViewConfiguration configuration;
        configuration.setWebsiteDataStore(store);
        bool loaded = measureNewWebViewLoad(state, std::move(configuration),
            [&](WebView& webView) { webView.loadFileURL(pageURL, pageURL.deletingLastPathComponent()); });
        if (!loaded)
            return;
    }
}
BENCHMARK(BM_FirstLoadOfALocalPage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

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
