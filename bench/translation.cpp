// Loading an interface language through the offline translator, as the settings do: the whole English
// table translated into Spanish and stored, and the longest pass of the main loop meanwhile (goals: the
// load under 30 s, no pass over 50 ms). And a help document translated on demand, from its first
// request to the stored copy. Without Apertium's English-Spanish pair installed both say so and skip.
// The process holds as much memory as a running browser's own process and writes to it from its main
// loop, as the window's drawing does: what starting the translator costs that loop shows. Besides the
// longest pass: the longest start of a translation (the settings' choice, a document's first request)
// and the longest pass that stored a table or a document.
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
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double milliseconds(Clock::duration duration) { return std::chrono::duration<double, std::milli>(duration).count(); }

// About what a running browser's own process holds (its web pages run in processes of their own),
// written to at the pace of the window's frames.
class BrowserSizedHeap {
public:
    static constexpr std::size_t kBytes = std::size_t(192) << 20;
    static constexpr std::size_t kPageSize = 4096;

    void startDrawing()
    {
        m_drawing = platform::RunLoop::main().scheduleRepeatingTimer(platform::RunLoop::Duration(1.0 / 60), [this] {
            for (std::size_t offset = 0; offset < kBytes; offset += kPageSize)
                ++m_bytes[offset];
        });
    }

private:
    std::vector<unsigned char> m_bytes = std::vector<unsigned char>(kBytes, 1);
    std::unique_ptr<platform::Timer> m_drawing;
};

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
    // Keeps the longest pass, and the longest of those that stored a table or a document (they
    // announce it with "localeHasChanged").
    void watchPasses()
    {
        heap.startDrawing();
        storing = platform::NotificationCenter::defaultCenter().addObserver(
            std::string(vu::LocaleManager::kLocaleHasChanged), [this](const platform::Notification&) { isStoringPass = true; });
        platform::RunLoop::main().setPassObserver([this](platform::RunLoop::Duration pass) {
            auto duration = std::chrono::duration_cast<Clock::duration>(pass);
            longestPass = std::max(longestPass, duration);
            if (std::exchange(isStoringPass, false))
                longestStoringPass = std::max(longestStoringPass, duration);
        });
    }
    // Runs what starts a translation as a pass of the loop would, and keeps how long it took.
    void start(const std::function<void()>& starting)
    {
        isStoringPass = false;
        auto begin = Clock::now();
        starting();
        longestStart = std::max(longestStart, Clock::now() - begin);
    }
    void report(benchmark::State& state) const
    {
        state.counters["longest_pass_ms"] = milliseconds(longestPass);
        state.counters["start_ms"] = milliseconds(longestStart);
        state.counters["storing_pass_ms"] = milliseconds(longestStoringPass);
    }

    std::filesystem::path root = std::filesystem::temp_directory_path() / ("vu-bench-translation-" + std::to_string(::getpid()));
    std::shared_ptr<platform::ApertiumTranslationService> translator;
    std::shared_ptr<platform::ViewController> host = std::make_shared<platform::ViewController>();
    BrowserSizedHeap heap;
    std::unique_ptr<platform::ObserverToken> storing;
    bool isStoringPass { false };
    Clock::duration longestPass {};
    Clock::duration longestStart {};
    Clock::duration longestStoringPass {};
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
        fixture.start([&] {
            locale.setLanguage("es", std::nullopt, fixture.host.get(), [&](bool isApplied) { applied = isApplied; });
        });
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
    fixture.report(state);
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
        fixture.start([&] { locale.localizedDocument("Help", "html", std::nullopt, fixture.host.get(), true); });
        // The copy is stored, and the batch has ended (a document in translation is not asked for twice).
        fixture.runUntil([&] { return changes > 0 && !locale.hostingController(); });
        state.PauseTiming();
        std::filesystem::remove(copy);
        state.ResumeTiming();
    }
    fixture.report(state);
}
BENCHMARK(BM_TranslatingAHelpDocumentOnDemand)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
