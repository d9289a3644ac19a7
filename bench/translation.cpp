// Loading an interface language through the offline translator, as the settings do: the whole English
// table translated into Spanish and stored, and the longest pass of the main loop meanwhile (goals: the
// load under 30 s, no pass over 50 ms). And a help document translated on demand, from its first
// request to the stored copy. Without Apertium's English-Spanish pair installed both say so and skip.
#include "BenchDataRoot.h"

#include "foundation/locale/LocaleManager.h"
#include "foundation/locale/StringTable.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/runloop/RunLoop.h"
#include "platform/services/ApertiumTranslationService.h"
#include "platform/ui/ViewController.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

double milliseconds(Clock::duration duration) { return std::chrono::duration<double, std::milli>(duration).count(); }

struct Fixture {
    Fixture()
    {
        useBenchDataRoot(root);
        translator = platform::ApertiumTranslationService::createIfInstalled({});
        if (!translator || translator->status("en", "es") != platform::LanguageAvailabilityStatus::installed)
            return;
        platform::TranslationService::setShared(translator);
        vu::LocaleManager::resetShared(
            std::make_unique<vu::LocaleManager>(platform::Bundle::main(), std::vector<std::string> { "en" }));
        runUntil([] { return vu::LocaleManager::shared().indexOfLanguage("es").has_value(); });
    }
    ~Fixture()
    {
        platform::RunLoop::main().setPassObserver({});
        vu::LocaleManager::resetShared(nullptr);
        platform::TranslationService::setShared(nullptr);
        vu::UserManager::resetShared();
        std::filesystem::remove_all(root);
    }
    bool hasSpanish() const { return vu::LocaleManager::shared().indexOfLanguage("es").has_value(); }

    // Runs the main loop, as the app's does, until the condition holds; the longest pass is kept.
    void runUntil(const std::function<bool()>& condition)
    {
        auto& loop = platform::RunLoop::main();
        while (!condition()) {
            loop.runUntilIdle();
            if (!condition())
                loop.waitForWork(platform::RunLoop::Duration(0.05));
        }
    }
    void watchPasses()
    {
        platform::RunLoop::main().setPassObserver([this](platform::RunLoop::Duration pass) {
            longestPass = std::max(longestPass, std::chrono::duration_cast<Clock::duration>(pass));
        });
    }

    std::filesystem::path root = std::filesystem::temp_directory_path() / ("vu-bench-translation-" + std::to_string(::getpid()));
    std::shared_ptr<platform::ApertiumTranslationService> translator;
    std::shared_ptr<platform::ViewController> host = std::make_shared<platform::ViewController>();
    Clock::duration longestPass {};
};

void BM_LoadingSpanishForTheWholeInterface(benchmark::State& state)
{
    Fixture fixture;
    if (!fixture.hasSpanish()) {
        state.SkipWithError("Apertium's English-Spanish pair is not installed (scripts/install-deps installs it)");
        return;
    }
    auto& locale = vu::LocaleManager::shared();
    auto stored = vu::StorageManager::shared().languagesFolder().value() / "es.strings";
    fixture.watchPasses();
    std::size_t texts = 0;
    for (auto _ : state) {
        std::optional<bool> applied;
        locale.setLanguage("es", std::nullopt, fixture.host.get(), [&](bool isApplied) { applied = isApplied; });
        fixture.runUntil([&] { return applied.has_value(); });
        if (!*applied) {
            state.SkipWithError("the load failed");
            return;
        }
        state.PauseTiming();
        texts = vu::readStringTable(stored).value_or(vu::StringTable {}).size();
        // Loadable again for the next round.
        locale.setLanguage("system");
        locale.deleteTranslatedLanguage("es");
        state.ResumeTiming();
    }
    state.counters["texts"] = static_cast<double>(texts);
    state.counters["longest_pass_ms"] = milliseconds(fixture.longestPass);
}
BENCHMARK(BM_LoadingSpanishForTheWholeInterface)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TranslatingAHelpDocumentOnDemand(benchmark::State& state)
{
    Fixture fixture;
    if (!fixture.hasSpanish()) {
        state.SkipWithError("Apertium's English-Spanish pair is not installed (scripts/install-deps installs it)");
        return;
    }
    auto& locale = vu::LocaleManager::shared();
    auto languages = vu::StorageManager::shared().languagesFolder().value();
    // Spanish is loaded and chosen first, as it is when a help document is opened in it.
    {
        std::optional<bool> applied;
        locale.setLanguage("es", std::nullopt, fixture.host.get(), [&](bool isApplied) { applied = isApplied; });
        fixture.runUntil([&] { return applied.has_value(); });
    }
    auto copy = languages / "es-Help.html";
    fixture.watchPasses();
    for (auto _ : state) {
        int changes = 0;
        auto token = platform::NotificationCenter::defaultCenter().addObserver(
            std::string(vu::LocaleManager::kLocaleHasChanged), [&](const platform::Notification&) { ++changes; });
        locale.localizedDocument("Help", "html", std::nullopt, fixture.host.get(), true);
        // The copy is stored, and the batch has ended (a document in translation is not asked for twice).
        fixture.runUntil([&] { return changes > 0 && !locale.hostingController(); });
        state.PauseTiming();
        std::filesystem::remove(copy);
        state.ResumeTiming();
    }
    state.counters["longest_pass_ms"] = milliseconds(fixture.longestPass);
}
BENCHMARK(BM_TranslatingAHelpDocumentOnDemand)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
