// The page summary of a long article: about 10,000 sentences, 1 MB of text.

#include "browser/tab/TextSummary.h"

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

namespace {

std::string makeArticle(std::size_t sentenceCount)
{
    // Words of a real text's frequencies: few common ones, many rare ones.
    std::vector<std::string> words;
    for (const char* word :
        { "the", "of", "and", "to", "a", "in", "is", "that", "for", "it", "as", "with", "on", "by" })
        words.emplace_back(word);
    for (int index = 0; index < 6000; ++index)
        words.push_back("word" + std::to_string(index));
    std::mt19937 random(7);
    std::geometric_distribution<std::size_t> pick(0.01);
    std::uniform_int_distribution<int> length(10, 22);
    std::string article;
    for (std::size_t sentence = 0; sentence < sentenceCount; ++sentence) {
        int count = length(random);
        for (int index = 0; index < count; ++index) {
            auto& word = words[std::min(pick(random), words.size() - 1)];
            article += index == 0 ? std::string(1, static_cast<char>(word[0] - 32)) + word.substr(1) : word;
            article += index + 1 == count ? ". " : " ";
        }
        if (sentence % 6 == 5)
            article += "\n";
    }
    return article;
}

void TextSummaryOfALongArticle(benchmark::State& state)
{
    auto article = makeArticle(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(vu::TextSummary::summarize(article));
    state.counters["bytes"] = static_cast<double>(article.size());
}

} // namespace

BENCHMARK(TextSummaryOfALongArticle)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
