// The navigation-action decision of a tab over a page that loads many frames: 500 and 1,000
// sub-frame navigations, each a whole pass (diagnostic log on, the filter engine answering at
// once). Goals: 500 under 10 ms; 1,000 within 2.2x of 500.

#include "BenchDataRoot.h"

#include "browser/tab/BrowserTabView.h"
#include "foundation/storage/LogFile.h"
#include "platform/web/WebEngine.h"
#include "platform/web/headless/HeadlessWebEngine.h"
#include "support/TemporaryFolder.h"
#include "users/User.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

namespace {

// One user and one tab on the headless engine, in a folder of their own, for the whole run.
struct TabPolicyBenchWorld {
    vu::test::TemporaryFolder root;
    std::unique_ptr<vu::User> user;
    std::shared_ptr<vu::BrowserTabView> tab;

    TabPolicyBenchWorld()
    {
        platform::WebEngine::setDefaultEngine(std::make_shared<platform::HeadlessWebEngine>());
        useBenchDataRoot(root.path());
        user = std::make_unique<vu::User>(vu::User::makeIdentifier(), true, vu::UserType::custom, "Bench");
        tab = vu::BrowserTabView::create(user.get(), {}, {});
        tab->setFrame({ 0, 0, 800, 600 });
    }
};

TabPolicyBenchWorld& world()
{
    static TabPolicyBenchWorld s_world;
    return s_world;
}

void BM_SubFrameNavigations(benchmark::State& state)
{
    auto& tab = *world().tab;
    auto pageURL = *platform::URL::create("https://news.example.org/2026/12/article.html");
    std::vector<platform::NavigationAction> actions;
    for (int index = 0; index < state.range(0); ++index) {
        platform::NavigationAction action { platform::NavigationType::Other,
            platform::URLRequest(*platform::URL::create(
                fmt::format("https://ads{}.tracker{}.example.com/frame/{}.html?slot={}", index % 17, index % 5, index, index))),
            platform::FrameInfo::mainFrame(pageURL), std::nullopt, false };
        action.targetFrame = platform::FrameInfo::mainFrame(action.request.url());
        action.targetFrame->isMainFrame = false;
        actions.push_back(std::move(action));
    }
    int allowed = 0;
    auto handler = [&](platform::NavigationActionPolicy policy, platform::WebpagePreferences) {
        allowed += policy != platform::NavigationActionPolicy::Cancel;
    };
    for (auto _ : state) {
        state.PauseTiming();
        vu::LogFile::shared().setContent(std::string());
        tab.recordFrame(std::nullopt, pageURL);
        state.ResumeTiming();
        for (const auto& action : actions)
            tab.decidePolicyForNavigationAction(*tab.webView(), action, {}, handler);
    }
    benchmark::DoNotOptimize(allowed);
    if (allowed != static_cast<int>(state.iterations() * actions.size()))
        state.SkipWithError("a sub-frame navigation was not allowed");
    vu::LogFile::shared().setContent(std::nullopt);
}
BENCHMARK(BM_SubFrameNavigations)->Arg(500)->Arg(1000)->Unit(benchmark::kMillisecond);

} // namespace
