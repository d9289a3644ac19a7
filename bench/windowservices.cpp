// The window's open-tab suggestions: one keystroke asks both windows of 300 tabs each.
#include "browser/window/OpenTabs.h"

#include <benchmark/benchmark.h>

#include <fmt/format.h>

namespace {

std::vector<vu::OpenTabFacts> windowTabs(int window, int count)
{
    std::vector<vu::OpenTabFacts> tabs;
    for (int index = 0; index < count; ++index) {
        tabs.push_back({ fmt::format("{}-{}", window, index),
            fmt::format("Gazette über Städte, Ausgabe {} — Window {}", index, window),
            platform::URL::create(fmt::format("https://www.example-{}.com/articles/{}/story?id={}", index % 37, index, window)),
            false });
    }
    return tabs;
}

void BM_OpenTabSuggestionsForOneKeystroke(benchmark::State& state, std::string text)
{
    auto first = windowTabs(1, 300);
    auto second = windowTabs(2, 300);
    for (auto _ : state) {
        auto a = vu::matchingOpenTabs(first, text, 10, true, true, vu::IDNDisplayMode::decodedUnlessLookalike);
        auto b = vu::matchingOpenTabs(second, text, 10, true, true, vu::IDNDisplayMode::decodedUnlessLookalike);
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(b);
    }
}

} // namespace

// A text no tab holds visits every tab of both windows; a common one stops at the limit.
BENCHMARK_CAPTURE(BM_OpenTabSuggestionsForOneKeystroke, NoMatch, std::string("ZQXJ"))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_OpenTabSuggestionsForOneKeystroke, Common, std::string("STÄDTE"))->Unit(benchmark::kMicrosecond);
