// The filter engine on EasyList and EasyPrivacy as Debian ships them: list text to the engine's
// JSON of every list record (goal: under 0.3 s and 100 MB of peak heap on one core), the
// exception decision over 20 entries and the procedural lookup of a host (each under 5 µs),
// and, under a display, the real engine's compile of both lists and their reuse in a second run
// (under 1 s).

#include "models/filters/ABPListReader.h"
#include "models/filters/ContentBlockerRules.h"
#include "models/filters/ExceptionMatcher.h"
#include "models/filters/ProceduralFilters.h"
#include "platform/web/ContentRuleListStore.h"

#include "support/RunUntil.h"
#include "support/TemporaryFolder.h"

#include <benchmark/benchmark.h>
#include <fmt/core.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#if VU_HAS_WEBKITGTK
#include "platform/web/WebEngine.h"
#include "platform/web/webkitgtk/WebKitGTKWebEngine.h"
#endif

#include "CountedHeap.h"

namespace {

constexpr const char* kListFolder = "/usr/share/chromium/extensions/ublock-origin/assets/thirdparties/easylist/";
constexpr const char* kNoLists = "EasyList is missing: install webext-ublock-origin-chromium (scripts/install-deps)";

const std::vector<std::string>& listTexts()
{
    static const std::vector<std::string> texts = [] {
        std::vector<std::string> result;
        for (auto* name : { "easylist.txt", "easyprivacy.txt" }) {
            std::ifstream file(std::string(kListFolder) + name, std::ios::binary);
            std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
            if (!text.empty())
                result.push_back(std::move(text));
        }
        return result;
    }();
    return texts;
}

// What the import makes of the lists: their records and the JSON of each.
std::size_t convertLists(std::vector<std::string>* jsons = nullptr)
{
    std::size_t rules = 0;
    for (auto& text : listTexts()) {
        auto list = vu::ABPListReader::importList(text, { .defaultTitle = "bench", .readExpiry = true });
        if (!list)
            continue;
        for (auto& part : list->lists) {
            auto generated = vu::contentBlockerJSON(*part.rules);
            rules += generated.ruleCount;
            if (jsons)
                jsons->push_back(std::move(generated.json));
            benchmark::DoNotOptimize(generated);
        }
    }
    return rules;
}

void BM_ListTextToEngineJSON(benchmark::State& state)
{
    if (listTexts().size() != 2)
        return state.SkipWithError(kNoLists);
    std::size_t rules = 0;
    std::size_t peak = 0;
    for (auto _ : state) {
        auto baseline = counted_heap::resetPeak();
        rules = convertLists();
        peak = std::max(peak, counted_heap::s_heapPeak.load() - baseline);
    }
    state.counters["rules"] = static_cast<double>(rules);
    state.counters["peakHeapMB"] = static_cast<double>(peak) / (1024 * 1024);
}
BENCHMARK(BM_ListTextToEngineJSON)->Unit(benchmark::kMillisecond)->UseRealTime();

// Twenty entries, half expressions and half wildcard patterns (which are no valid expression),
// none of which matches the address.
void BM_ExceptionDecisionWithoutMatch(benchmark::State& state)
{
    platform::Array entries;
    for (int index = 0; index < 10; ++index) {
        entries.emplace_back(platform::Dictionary {
            { "enabled", true }, { "filter", fmt::format("^https://site{}\\\\.example/", index) }, { "action", 0 } });
        entries.emplace_back(platform::Dictionary {
            { "enabled", true }, { "filter", fmt::format("*[site{}.example/*", index) }, { "action", 1 } });
    }
    platform::Array groups { platform::Dictionary { { "enabled", true }, { "filters", std::move(entries) } } };
    vu::ExceptionMatcher matcher;
    std::string address = "https://www.news.example.org/world/2024/article-of-the-day.html?ref=front";
    for (auto _ : state)
        benchmark::DoNotOptimize(matcher.decisionForURL(groups, address));
}
BENCHMARK(BM_ExceptionDecisionWithoutMatch)->Unit(benchmark::kMicrosecond);

void BM_ProceduralLookupInEasyList(benchmark::State& state)
{
    if (listTexts().size() != 2)
        return state.SkipWithError(kNoLists);
    vu::ProceduralFilterTable table;
    table.beginBuild();
    auto list = vu::ABPListReader::importList(listTexts()[0], { .defaultTitle = "bench" });
    for (auto& part : list->lists)
        table.addRules(*part.rules);
    std::size_t found = 0;
    for (auto _ : state) {
        found += table.selectorsForHost("www.shop.news.example.co.uk") != nullptr;
        benchmark::DoNotOptimize(table.selectorsForHost("video.example.com"));
    }
    state.counters["hosts"] = static_cast<double>(table.table().size());
}
BENCHMARK(BM_ProceduralLookupInEasyList)->Unit(benchmark::kMicrosecond);

// What the store's own reading of a kept list costs in a later run, before any engine.
void BM_StoreLookUpOfKeptLists(benchmark::State& state)
{
    if (listTexts().size() != 2)
        return state.SkipWithError(kNoLists);
    std::vector<std::string> jsons;
    convertLists(&jsons);
    vu::test::TemporaryFolder folder("vu-bench-filters");
    {
        auto store = platform::ContentRuleListStore::storeWithFolder(folder / "ContentRuleLists");
        std::size_t done = 0;
        for (std::size_t index = 0; index < jsons.size(); ++index)
            store->compileContentRuleList(fmt::format("list{}", index), jsons[index], [&](auto) { ++done; });
        vu::test::runUntil([&] { return done == jsons.size(); });
    }
    for (auto _ : state) {
        auto store = platform::ContentRuleListStore::storeWithFolder(folder / "ContentRuleLists");
        std::size_t done = 0;
        for (std::size_t index = 0; index < jsons.size(); ++index)
            store->lookUpContentRuleList(fmt::format("list{}", index), [&](auto) { ++done; });
        vu::test::runUntil([&] { return done == jsons.size(); });
    }
}
BENCHMARK(BM_StoreLookUpOfKeptLists)->Unit(benchmark::kMillisecond)->UseRealTime();

#if VU_HAS_WEBKITGTK

// The store compiles each list in the engine, which keeps its compiled form; a second run (a
// new store on the same folder) looks the lists up and the engine loads what it kept.
void BM_EngineCompileAndReuse(benchmark::State& state)
{
    if (listTexts().size() != 2)
        return state.SkipWithError(kNoLists);
    static auto engine = platform::WebKitGTKWebEngine::create();
    if (!engine)
        return state.SkipWithError("the WebKitGTK engine needs a display: run under xvfb-run -a");
    platform::WebEngine::setDefaultEngine(engine);
    std::vector<std::string> jsons;
    convertLists(&jsons);
    double compileSeconds = 0;
    double reuseSeconds = 0;
    for (auto _ : state) {
        vu::test::TemporaryFolder folder("vu-bench-filters");
        auto run = [&](bool compile) {
            auto store = platform::ContentRuleListStore::storeWithFolder(folder / "ContentRuleLists");
            std::size_t done = 0;
            bool failed = false;
            auto start = std::chrono::steady_clock::now();
            for (std::size_t index = 0; index < jsons.size(); ++index) {
                auto identifier = fmt::format("list{}", index);
                auto completion = [&](platform::Expected<std::shared_ptr<const platform::ContentRuleList>> list) {
                    failed |= !list;
                    ++done;
                };
                if (compile)
                    store->compileContentRuleList(identifier, jsons[index], completion);
                else
                    store->lookUpContentRuleList(identifier, [&, completion](auto list) {
                        if (!list)
                            return completion(list);
                        // The engine's own form, as a web view gets it.
                        engine->compileContentRuleList(
                            *list, nullptr, folder / "ContentRuleLists", [&, list](std::optional<platform::Error> error) {
                                failed |= error.has_value();
                                ++done;
                            });
                    });
            }
            vu::test::runUntil([&] { return done == jsons.size(); }, 600);
            if (failed)
                state.SkipWithError("a list did not compile");
            return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        };
        compileSeconds = run(true);
        reuseSeconds = run(false);
    }
    platform::WebEngine::setDefaultEngine(nullptr);
    state.counters["compileSeconds"] = compileSeconds;
    state.counters["reuseSeconds"] = reuseSeconds;
}
BENCHMARK(BM_EngineCompileAndReuse)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

#endif

} // namespace
