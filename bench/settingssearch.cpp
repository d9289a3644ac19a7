// One keystroke of the settings search on the administrator's root list: every link row looks
// through the panels below it and their help documents, all of them when nothing matches. Goal:
// under 16 ms a keystroke after the first, which reads the panels and documents once.
#include "BenchDataRoot.h"

#include "foundation/locale/LocaleManager.h"
#include "platform/foundation/Bundle.h"
#include "platform/runloop/ManualClock.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "ui/editors/PanelDescriptions.h"
#include "screens/settings/SettingsScreens.h"
#include "screens/settings/SettingsViewController.h"
#include "users/UserManager.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <string>

namespace {

struct Fixture {
    Fixture()
    {
        useBenchDataRoot(root);
        vu::LocaleManager::resetShared(
            std::make_unique<vu::LocaleManager>(platform::Bundle::main(), std::vector<std::string> { "en" }));
        vu::installSettingsScreens();
        screen = std::make_shared<vu::SettingsViewController>(
            &vu::UserManager::shared().adminUser(), std::nullopt, std::string("AdminSettings"), std::nullopt, false, nullptr);
        window->setRootViewController(std::make_shared<platform::NavigationController>(screen));
        window->makeKeyAndVisible();
        window->layoutIfNeeded();
    }
    ~Fixture()
    {
        window->setRootViewController(nullptr);
        screen.reset();
        vu::UserManager::resetShared();
        vu::LocaleManager::resetShared(nullptr);
        vu::PanelDescriptions::forget();
        std::filesystem::remove_all(root);
    }
    std::filesystem::path root = std::filesystem::temp_directory_path() / ("vu-bench-settings-" + std::to_string(::getpid()));
    platform::ManualClock clock;
    std::shared_ptr<platform::Window> window = std::make_shared<platform::Window>(platform::Rect { {}, { 1024, 768 } });
    std::shared_ptr<vu::SettingsViewController> screen;
};

void searchKeystroke(benchmark::State& state, std::vector<std::string> texts)
{
    Fixture fixture;
    fixture.screen->applySearchFilter("x");
    std::size_t next = 0;
    for (auto _ : state) {
        fixture.screen->applySearchFilter(texts[next++ % texts.size()]);
        benchmark::DoNotOptimize(fixture.screen->searchResultIndexPaths());
    }
}

// A word that no panel holds: every panel and document is looked through.
void BM_SettingsSearchNothingMatches(benchmark::State& state) { searchKeystroke(state, { "qzx", "qzxw" }); }
// Typing a word found two levels down.
void BM_SettingsSearchTypingAWord(benchmark::State& state) { searchKeystroke(state, { "p", "pr", "pro", "prox", "proxy" }); }

BENCHMARK(BM_SettingsSearchNothingMatches)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SettingsSearchTypingAWord)->Unit(benchmark::kMillisecond);

} // namespace
