// Capturing a page 20,000 points tall on the real engine: the whole page at once, beside a
// snapshot of the visible area of the same page. Run under a display (xvfb-run -a).

#include <benchmark/benchmark.h>

#if VU_HAS_WEBKITGTK

#include "browser/tab/BrowserTabView.h"
#include "platform/foundation/AppContainer.h"
#include "platform/runloop/RunLoop.h"
#include "platform/ui/Image.h"
#include "platform/ui/ScrollView.h"
#include "platform/web/WebsiteDataStore.h"
#include "platform/web/webkitgtk/WebKitGTKWebEngine.h"

#include "support/RunUntil.h"
#include "support/TemporaryFolder.h"

#include <memory>
#include <string>

namespace {

constexpr double kPageHeight = 20000;

// One tab with the tall page, made once for both measurements.
struct TallPage {
    vu::test::TemporaryFolder folder { "vu-bench-capture" };
    std::shared_ptr<platform::WebKitGTKWebEngine> engine;
    std::shared_ptr<vu::BrowserTabView> tab;

    TallPage()
    {
        engine = platform::WebKitGTKWebEngine::create();
        if (!engine)
            return;
        platform::AppContainer::setRoot(folder.path());
        platform::WebsiteDataStore::setStoresFolder(folder / "WebsiteData");
        platform::WebEngine::setDefaultEngine(engine);
        tab = vu::BrowserTabView::create(nullptr, {}, {});
        tab->setFrame({ 0, 0, 800, 600 });
        // No window lays the tab out: its web view gets the size by hand.
        tab->webView()->setFrame({ 0, 0, 800, 600 });
        tab->loadHTMLString("<html><head><title>Tall</title></head><body style='margin:0'>"
                            "<div style='height:20000px;background:repeating-linear-gradient(red 0 100px,blue 100px 200px)'>"
                            "</div></body></html>",
            platform::URL::create("http://localhost/tall"));
        auto* webView = tab->webView();
        bool loaded = vu::test::runUntil([&] {
            return !webView->isLoading() && webView->scrollView().contentSize().height >= kPageHeight;
        }, 60);
        if (!loaded)
            tab.reset();
    }
};

TallPage& tallPage()
{
    static TallPage page;
    return page;
}

void capture(benchmark::State& state, int kind)
{
    auto& page = tallPage();
    if (!page.tab) {
        state.SkipWithError("the WebKitGTK engine needs a display: run under xvfb-run -a");
        return;
    }
    for (auto _ : state) {
        std::shared_ptr<platform::Image> image;
        bool done = false;
        page.tab->takeSnapshot(kind, std::nullopt, true, [&](std::shared_ptr<platform::Image> taken) {
            image = std::move(taken);
            done = true;
        });
        if (!vu::test::runUntil([&] { return done; }, 60) || !image) {
            state.SkipWithError("no image");
            return;
        }
        state.counters["height"] = image->size().height;
    }
}

// The engine's own part: its picture of the whole document at the width the capture asks.
void EngineSnapshotOfTheWholeDocument(benchmark::State& state)
{
    auto& page = tallPage();
    if (!page.tab) {
        state.SkipWithError("the WebKitGTK engine needs a display: run under xvfb-run -a");
        return;
    }
    for (auto _ : state) {
        bool done = false;
        platform::SnapshotConfiguration configuration;
        configuration.rect = platform::Rect { 0, 0, 800, kPageHeight };
        configuration.snapshotWidth = 800 * 16384 / kPageHeight;
        page.tab->webView()->takeSnapshot(configuration, [&](auto) { done = true; });
        if (!vu::test::runUntil([&] { return done; }, 60)) {
            state.SkipWithError("no picture");
            return;
        }
    }
}

void WholePageCaptureOfA20000PointPage(benchmark::State& state) { capture(state, 1); }
void VisibleAreaSnapshotOfTheSamePage(benchmark::State& state) { capture(state, 0); }

} // namespace

BENCHMARK(WholePageCaptureOfA20000PointPage)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(EngineSnapshotOfTheWholeDocument)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(VisibleAreaSnapshotOfTheSamePage)->Unit(benchmark::kMillisecond)->Iterations(5);

#endif
