#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vu {

// An extractive summary of a page's text: every sentence is scored by the words it shares with
// all the others, and each paragraph gives its best sentence. Pure functions; safe on any thread.
class TextSummary {
public:
    // Sentence key to score.
    using Scores = std::unordered_map<std::string, float>;

    // Paragraphs and sentences count from this many characters on, trimmed.
    static constexpr std::size_t kMinimumLength = 20;

    // The best sentences of the paragraphs, joined by spaces; possibly empty.
    static std::string summarize(std::string_view text);
    // The score of each sentence of the text: the sum of its similarity to every other sentence.
    static Scores rankSentences(std::string_view text);
    // The paragraph's sentence with the highest score above 0 (the first of equals); empty for a
    // paragraph of fewer than two sentences.
    static std::string bestSentence(std::string_view paragraph, const Scores&);
    // The share of a's words (repeats counted) found among b's, over the mean word count.
    static float similarity(std::string_view a, std::string_view b);
    // The sentence split at single spaces, each word in lower case.
    static std::vector<std::string> words(std::string_view sentence);
    // Every word of a, repeats included, that b holds too.
    static std::vector<std::string> commonWords(const std::vector<std::string>& a, const std::vector<std::string>& b);
    // What the scores are stored under: the sentence's word characters.
    static std::string key(std::string_view sentence);
    // The sentences that count, trimmed, in order.
    static std::vector<std::string_view> countingSentences(std::string_view text);
    static std::vector<std::string_view> countingParagraphs(std::string_view text);
};

} // namespace vu
