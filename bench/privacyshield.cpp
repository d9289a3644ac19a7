// The main loop under a pane's privacy shield, with the Password window in front as a locked user's
// window shows it: how often a repeating 10 ms timer of the main loop runs in 3 s, drawn through the
// GTK presenter on WebKitGTK (with GTK's cairo renderer where OpenGL is drawn by the processor, as
// under Xvfb), over a page that moves (a full-pane CSS animation) beside one that stands still, in
// one run. The Password window the person types into gets its turns from that loop. Goal: the
// moving page costs no more than the still one ("ratio" = moving turns / still turns, at least 0.9).
//
// Run under a display: xvfb-run -a build-bench/bench/bench_privacyshield

#include <benchmark/benchmark.h>

#if VU_HAS_WEBKITGTK && VU_HAS_GTK_PRESENTER

#include "BenchDataRoot.h"

#include "browser/tab/BrowserTabView.h"
#include "browser/window/BrowserViewController.h"
#include "foundation/url/WebURL.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/support/TestServers.h"
#include "platform/runloop/RunLoop.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Window.h"
#include "platform/ui/gtk/GTKWindowPresenter.h"
#include "platform/web/WebView.h"
#include "platform/web/webkitgtk/WebKitGTKWebEngine.h"
#include "screens/commands/toolbar/ToolbarButton.h"
#include "support/RunUntil.h"
#include "support/TemporaryFolder.h"
#include "ui/controls/AlertController.h"
#include "users/Settings.h"
#include "users/User.h"

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>

namespace {

constexpr double kMeasuredSeconds = 3;
constexpr double kTimerInterval = 0.010;

constexpr std::string_view kStillPage = "<html><head><title>still</title><style>html, body { margin: 0; height: 100%; }"
                                        "div { height: 100%; background: linear-gradient(90deg, #c33, #33c); }"
                                        "</style></head><body><div></div></body></html>";
// Every pixel of the pane changes at every frame.
constexpr std::string_view kMovingPage
    = "<html><head><title>moving</title><style>html, body { margin: 0; height: 100%; overflow: hidden; }"
      "div { height: 100%; background: linear-gradient(90deg, #c33, #33c); animation: m 0.5s linear infinite alternate; }"
      "@keyframes m { from { filter: hue-rotate(0deg); } to { filter: hue-rotate(180deg); } }"
      "</style></head><body><div></div></body></html>";

struct Turns {
    int count { 0 };
    double longestGap { 0 };
};

// The turns of a repeating 10 ms timer of the main loop while it runs for 3 s.
Turns measureTurns()
{
    auto& loop = platform::RunLoop::main();
    Turns turns;
    auto last = std::chrono::steady_clock::now();
    auto tick = loop.scheduleRepeatingTimer(platform::RunLoop::Duration(kTimerInterval), [&] {
        auto now = std::chrono::steady_clock::now();
        turns.longestGap = std::max(turns.longestGap, std::chrono::duration<double>(now - last).count());
        last = now;
        ++turns.count;
    });
    auto end = loop.scheduleTimer(platform::RunLoop::Duration(kMeasuredSeconds), [&loop] { loop.stop(); });
    loop.run();
    return turns;
}

class ShieldedWindow {
public:
    ShieldedWindow(std::shared_ptr<platform::WebEngine> engine, const std::string& home)
        : m_engine(std::move(engine))
    {
        platform::WebEngine::setDefaultEngine(m_engine);
        useBenchDataRoot(m_root.path());
        vu::ToolbarButton::installFactory();
        platform::UserDefaults::standard().setObject("taskSwitcherScreenshotNormalMode", 1);
        m_user = std::make_unique<vu::User>(vu::User::makeIdentifier(), true, vu::UserType::custom, "Ann");
        m_user->settings().setValue(platform::Value(home), "homePage");
        m_user->settings().setValue(platform::Value(std::int64_t { 1 }), "contentForTab");
        m_window = std::make_shared<platform::Window>(platform::Rect { 0, 0, 1000, 700 });
        m_pane = vu::BrowserViewController::make({ std::string("pane"), std::string("session"), m_user.get(), false, 1 });
        m_window->setRootViewController(m_pane);
        m_window->makeKeyAndVisible();
        if (auto presenter = platform::GTKWindowPresenter::create(m_window))
            m_presenter = std::move(*presenter);
    }
    ~ShieldedWindow()
    {
        if (m_pane)
            m_pane->tearDown();
        m_presenter.reset();
        platform::RunLoop::main().runUntilIdle();
        m_window.reset();
        m_pane.reset();
        m_user.reset();
        vu::LoadingStores::shared().reset();
        vu::UserManager::resetShared();
        platform::WebEngine::setDefaultEngine(nullptr);
        platform::AppContainer::setRoot({});
    }

    bool isShown() const { return m_presenter != nullptr; }

    // Shows the page, then covers the pane and asks for the password over it.
    bool showCovered(const std::string& address, const std::string& title)
    {
        m_pane->newTab(vu::WebURL::create(address), { .background = false });
        bool shown = vu::test::runUntil([&] {
            m_presenter->flush();
            auto* tab = m_pane->activeTab();
            auto* page = tab ? tab->webView() : nullptr;
            return page && !page->isLoading() && page->title() == title;
        });
        if (!shown)
            return false;
        m_pane->makePrivacyShield(true);
        auto prompt = vu::AlertController::askForText(
            std::string("Password"), std::string("Enter the password for Ann."), std::nullopt, true, true, m_pane.get(), {});
        if (!prompt)
            return false;
        prompt->setKeepsInFront(true);
        m_prompt = prompt;
        // The shield and the prompt drawn before the loop is counted.
        for (int frame = 0; frame < 20; ++frame) {
            m_presenter->flush();
            platform::RunLoop::main().runUntilIdle();
        }
        return true;
    }

    void uncover()
    {
        if (auto prompt = m_prompt.lock())
            prompt->dismiss(false);
        m_pane->fadeOutPrivacyShield();
        platform::RunLoop::main().runUntilIdle();
    }

private:
    vu::test::TemporaryFolder m_root;
    std::shared_ptr<platform::WebEngine> m_engine;
    std::unique_ptr<vu::User> m_user;
    std::shared_ptr<platform::Window> m_window;
    std::shared_ptr<vu::BrowserViewController> m_pane;
    std::unique_ptr<platform::GTKWindowPresenter> m_presenter;
    std::weak_ptr<platform::AlertController> m_prompt;
};

void BM_MainLoopTurnsUnderTheShield(benchmark::State& state)
{
    auto engine = platform::WebKitGTKWebEngine::create();
    if (!engine) {
        state.SkipWithError("WebKitGTK needs a display (run under xvfb-run -a)");
        return;
    }
    vu::test::TestHTTPServer pages;
    pages.server().Get("/still", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(std::string(kStillPage), "text/html");
    });
    pages.server().Get("/moving", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(std::string(kMovingPage), "text/html");
    });
    pages.start();
    ShieldedWindow window(engine, "about:blank");
    if (!window.isShown()) {
        state.SkipWithError("GTK needs a display (run under xvfb-run -a)");
        return;
    }
    Turns still;
    Turns moving;
    for (auto _ : state) {
        if (!window.showCovered(pages.url("/still"), "still")) {
            state.SkipWithError("the still page did not show");
            return;
        }
        auto start = std::chrono::steady_clock::now();
        still = measureTurns();
        window.uncover();
        if (!window.showCovered(pages.url("/moving"), "moving")) {
            state.SkipWithError("the moving page did not show");
            return;
        }
        moving = measureTurns();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        window.uncover();
    }
    state.counters["still_turns"] = still.count;
    state.counters["moving_turns"] = moving.count;
    state.counters["ratio"] = still.count ? static_cast<double>(moving.count) / still.count : 0;
    state.counters["still_longest_gap_ms"] = still.longestGap * 1000;
    state.counters["moving_longest_gap_ms"] = moving.longestGap * 1000;
}
BENCHMARK(BM_MainLoopTurnsUnderTheShield)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace

#else

void BM_MainLoopTurnsUnderTheShield(benchmark::State& state) { state.SkipWithError("built without WebKitGTK or GTK"); }
BENCHMARK(BM_MainLoopTurnsUnderTheShield);

#endif
