// Restoring a browser pane of 300 and 600 stored tabs (the active one loads, the others wait
// until first shown) and switching the active tab of such a pane. Goals on the headless engine:
// a restore of 300 tabs under 300 ms, 600 tabs within 2.2x of that; a switch under 1 ms of our
// code, also with the run loop's work the switch leaves behind. The same restore on WebKitGTK
// (when there is a display) is the baseline.

#include "BenchDataRoot.h"

#include "addressbar/url/WebURL.h"
#include "browser/tab/BrowserTabView.h"
#include "browser/window/BrowserViewController.h"
#include "commands/toolbar/ToolbarButton.h"
#include "loading/LoadingStores.h"
#include "platform/foundation/AppContainer.h"
#include "platform/runloop/RunLoop.h"
#include "platform/ui/Window.h"
#include "platform/web/WebEngine.h"
#include "platform/web/headless/HeadlessWebEngine.h"
#include "support/TemporaryFolder.h"
#include "tabs/store/TabSession.h"
#include "users/Settings.h"
#include "users/User.h"
#include "users/UserManager.h"

#if VU_HAS_WEBKITGTK
#include "platform/web/webkitgtk/WebKitGTKWebEngine.h"
#endif

#include <benchmark/benchmark.h>
#include <chrono>
#include <fmt/format.h>
#include <memory>

namespace {

// A data root with one user whose window session holds `count` tabs of local pages, the last
// one active; new tabs wait for their first showing.
class RestoreFixture {
public:
    RestoreFixture(std::shared_ptr<platform::WebEngine> engine, int count)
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
            record["url"] = platform::Value(fmt::format("about:blank#{}", index));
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
BENCHMARK(BM_RestorePaneWebKitGTK)->Arg(300)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
#endif

// Switches between two tabs of 300; with `settle`, each switch is followed by the run loop's
// work it queued (the snapshots of the two tabs and their files), as a user's switches are.
void switchActiveTab(benchmark::State& state, bool settle)
{
    RestoreFixture fixture(std::make_shared<platform::HeadlessWebEngine>(), 300);
    auto [window, pane] = fixture.showPane();
    // Every tab shown once and its first page loaded and saved: the switch itself is
    // measured, not a first load or the first writing of three hundred tab files.
    for (int index = 0; index < 300; ++index)
        pane->activateTab(index);
    platform::RunLoop::main().runUntilIdle();
    pane->saveTabs();
    platform::RunLoop::main().runUntilIdle();
    int next = 0;
    for (auto _ : state) {
        pane->activateTab(next);
        if (settle)
            platform::RunLoop::main().runUntilIdle();
        next = next == 0 ? 150 : 0;
    }
    pane->tearDown();
    window->setRootViewController(nullptr);
}

void BM_SwitchActiveTab(benchmark::State& state) { switchActiveTab(state, false); }
BENCHMARK(BM_SwitchActiveTab)->Unit(benchmark::kMicrosecond);

void BM_SwitchActiveTabAndSettle(benchmark::State& state) { switchActiveTab(state, true); }
BENCHMARK(BM_SwitchActiveTabAndSettle)->Unit(benchmark::kMicrosecond);

} // namespace
