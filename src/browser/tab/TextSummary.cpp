#include "browser/tab/TextSummary.h"

#include "platform/foundation/TextSegments.h"
#include "platform/foundation/UnicodeText.h"

#include <algorithm>
#include <cstdint>
#include <unordered_set>

namespace vu {

namespace {

    bool hasMinimumLength(std::string_view text)
    {
        if (text.size() < TextSummary::kMinimumLength)
            return false;
        bool isASCII = std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        // ASCII has one character per byte; otherwise count what the reader sees as characters.
        return isASCII || platform::graphemeClusters(text).size() >= TextSummary::kMinimumLength;
    }

    std::vector<std::string_view> counting(const std::vector<std::string_view>& pieces)
    {
        std::vector<std::string_view> result;
        for (auto piece : pieces) {
            auto trimmed = platform::trimmingWhitespace(piece);
            if (hasMinimumLength(trimmed))
                result.push_back(trimmed);
        }
        return result;
    }

} // namespace

std::vector<std::string_view> TextSummary::countingSentences(std::string_view text)
{
    return counting(platform::sentences(text));
}

std::vector<std::string_view> TextSummary::countingParagraphs(std::string_view text)
{
    return counting(platform::paragraphs(text));
}

std::vector<std::string> TextSummary::words(std::string_view sentence)
{
    std::vector<std::string> result;
    if (platform::trimmingWhitespace(sentence).empty())
        return result;
    std::size_t start = 0;
    while (true) {
        auto space = sentence.find(' ', start);
        result.push_back(platform::lowercased(
            sentence.substr(start, space == std::string_view::npos ? std::string_view::npos : space - start)));
        if (space == std::string_view::npos)
            break;
        start = space + 1;
    }
    return result;
}

std::vector<std::string> TextSummary::commonWords(const std::vector<std::string>& a, const std::vector<std::string>& b)
{
    std::unordered_set<std::string_view> inB(b.begin(), b.end());
    std::vector<std::string> result;
    for (const auto& word : a) {
        if (inB.contains(word))
            result.push_back(word);
    }
    return result;
}

float TextSummary::similarity(std::string_view a, std::string_view b)
{
    auto wordsA = words(a);
    auto wordsB = words(b);
    if (wordsA.empty() && wordsB.empty())
        return 0;
    auto common = static_cast<float>(commonWords(wordsA, wordsB).size());
    return common / (static_cast<float>(wordsA.size() + wordsB.size()) * 0.5f);
}

std::string TextSummary::key(std::string_view sentence) { return platform::wordCharacters(sentence); }

TextSummary::Scores TextSummary::rankSentences(std::string_view text)
{
    // The score of sentence j sums, over every other sentence k, the count of j's words found in
    // k over the mean of their word counts. Comparing every pair is quadratic in the sentences
    // of the whole page; grouped by word and by the other sentence's length instead, each word of
    // j adds m · Σ over lengths L of (sentences of length L holding the word) · 2 / (n_j + L).
    auto sentences = countingSentences(text);
    Scores scores;
    if (sentences.empty())
        return scores;

    std::unordered_map<std::string, std::uint32_t> wordIds;
    struct Sentence {
        std::size_t wordCount { 0 };
        // Distinct words with their number of occurrences.
        std::vector<std::pair<std::uint32_t, std::uint32_t>> words;
    };
    std::vector<Sentence> parsed(sentences.size());
    for (std::size_t index = 0; index < sentences.size(); ++index) {
        auto sentenceWords = words(sentences[index]);
        parsed[index].wordCount = sentenceWords.size();
        std::unordered_map<std::uint32_t, std::uint32_t> counts;
        for (auto& word : sentenceWords) {
            auto [entry, added] = wordIds.try_emplace(std::move(word), static_cast<std::uint32_t>(wordIds.size()));
            ++counts[entry->second];
        }
        parsed[index].words.assign(counts.begin(), counts.end());
    }

    // For each word: how many sentences of each length hold it.
    std::vector<std::unordered_map<std::size_t, std::uint32_t>> lengthsHolding(wordIds.size());
    for (const auto& sentence : parsed) {
        for (auto [word, count] : sentence.words)
            ++lengthsHolding[word][sentence.wordCount];
    }
    std::vector<std::vector<std::pair<std::size_t, std::uint32_t>>> histograms(wordIds.size());
    for (std::size_t word = 0; word < lengthsHolding.size(); ++word)
        histograms[word].assign(lengthsHolding[word].begin(), lengthsHolding[word].end());

    // Σ over the sentences holding the word, by word and own length; the same pair recurs often.
    std::unordered_map<std::uint64_t, double> sums;
    auto weightedSum = [&](std::uint32_t word, std::size_t ownLength) {
        auto cacheKey = (static_cast<std::uint64_t>(word) << 24) | static_cast<std::uint64_t>(ownLength & 0xffffff);
        if (auto found = sums.find(cacheKey); found != sums.end())
            return found->second;
        double sum = 0;
        for (auto [length, count] : histograms[word])
            sum += count * 2.0 / static_cast<double>(ownLength + length);
        sums.emplace(cacheKey, sum);
        return sum;
    };

    for (std::size_t index = 0; index < sentences.size(); ++index) {
        const auto& sentence = parsed[index];
        double score = 0;
        if (sentence.wordCount > 0) {
            // The sentence itself holds each of its words: its own term leaves the sum.
            double self = 2.0 / static_cast<double>(2 * sentence.wordCount);
            for (auto [word, count] : sentence.words)
                score += count * (weightedSum(word, sentence.wordCount) - self);
        }
        scores[key(sentences[index])] = static_cast<float>(score);
    }
    return scores;
}

std::string TextSummary::bestSentence(std::string_view paragraph, const Scores& scores)
{
    auto sentences = countingSentences(paragraph);
    if (sentences.size() < 2)
        return {};
    float best = 0;
    std::string_view chosen;
    for (auto sentence : sentences) {
        auto sentenceKey = key(sentence);
        if (platform::trimmingWhitespace(sentenceKey).empty())
            continue;
        auto found = scores.find(sentenceKey);
        if (found == scores.end())
            continue;
        if (found->second > best) {
            best = found->second;
            chosen = sentence;
        }
    }
    return std::string(chosen);
}

std::string TextSummary::summarize(std::string_view text)
{
    auto paragraphs = countingParagraphs(text);
    std::string joined;
    for (auto paragraph : paragraphs) {
        if (!joined.empty())
            joined += "\n\n";
        joined += paragraph;
    }
    auto scores = rankSentences(joined);
    std::string summary;
    for (auto paragraph : paragraphs) {
        auto best = bestSentence(paragraph, scores);
        auto trimmed = platform::trimmingWhitespace(best);
        if (trimmed.empty())
            continue;
        if (!summary.empty())
            summary += ' ';
        summary += trimmed;
    }
    return summary;
}

} // namespace vu
