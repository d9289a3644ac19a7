/*
 * Checks the summary, which keeps at most one sentence of a paragraph, against fixed texts and
 * against a slow reference built here. The reference scores each sentence by adding up its
 * similarity to the others, then lets bestSentence choose within each paragraph. It shares the
 * splitting, the similarity measure and the choice with the tested class, so what it checks
 * independently is the scoring behind rankSentences and summarize.
 */
#include "browser/tab/TextSummary.h"

#include "support/SourcePaths.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using vu::TextSummary;

namespace {

// The summary as the plain definition computes it: every pair of sentences compared, row sums
// in 32-bit floating point.
TextSummary::Scores TextSummaryPairwiseScores(std::string_view text)
{
    auto sentences = TextSummary::countingSentences(text);
    TextSummary::Scores scores;
    for (std::size_t row = 0; row < sentences.size(); ++row) {
        float score = 0;
        for (std::size_t column = 0; column < sentences.size(); ++column) {
            // Sentences are told apart by position, not by text, so one that occurs twice still
            // counts its twin.
            if (column != row)
                score += TextSummary::similarity(sentences[row], sentences[column]);
        }
        // Sentences that differ only in punctuation share a key, and the later one's score then
        // replaces the earlier one's.
        scores[TextSummary::key(sentences[row])] = score;
    }
    return scores;
}

std::string TextSummaryPairwise(std::string_view text)
{
    auto paragraphs = TextSummary::countingParagraphs(text);
    std::string joined;
    for (auto paragraph : paragraphs)
        joined += (joined.empty() ? "" : "\n\n") + std::string(paragraph);
    // Scores come from the joined text, so a sentence also gains from similar ones in other
    // paragraphs, while text that countingParagraphs left out adds nothing.
    auto scores = TextSummaryPairwiseScores(joined);
    std::string summary;
    for (auto paragraph : paragraphs) {
        auto best = TextSummary::bestSentence(paragraph, scores);
        if (!best.empty())
            summary += (summary.empty() ? "" : " ") + best;
    }
    return summary;
}

} // namespace

TEST(TextSummary, KeepsTheBestSentenceOfEachParagraphWithMoreThanOne)
{
    // In the first paragraph the first sentence has 10 words, four of them found in the second
    // (quick twice); the second has 7, three of them found in the first. So 4 / 8.5 beats 3 / 8.5.
    std::string text = "The quick brown fox jumps over the quick dog today. A fox is quick and brown indeed.\n"
                       "Only one long sentence stands in this paragraph.\n"
                       "Short one.\n"
                       "Zebras graze wide savannas quietly. Lions hunt at night near plains.";
    // The last paragraph shares no word with anything: its sentences score 0 and none is chosen.
    EXPECT_EQ(TextSummary::summarize(text), "The quick brown fox jumps over the quick dog today.");
    EXPECT_EQ(TextSummary::summarize("Only one paragraph of one single long sentence here."), "");
}

TEST(TextSummary, CountsFromTwentyCharactersAndComparesWordsByCaseNotPunctuation)
{
    EXPECT_TRUE(TextSummary::countingSentences("Nineteen characters").empty());
    EXPECT_EQ(TextSummary::countingSentences("  Exactly twenty chars  ").size(), 1u);
    EXPECT_EQ(TextSummary::countingSentences("Ünïcödé chäräctërs ok").size(), 1u);

    EXPECT_EQ(TextSummary::words("The  Dog,"), (std::vector<std::string> { "the", "", "dog," }));
    EXPECT_EQ(
        TextSummary::commonWords({ "dog", "dog", "cat" }, { "dog" }), (std::vector<std::string> { "dog", "dog" }));
    EXPECT_FLOAT_EQ(TextSummary::similarity("Dog cat", "dog bird"), 0.5f);
    EXPECT_FLOAT_EQ(TextSummary::similarity("dog, cat", "dog cat"), 0.5f);
    EXPECT_FLOAT_EQ(TextSummary::similarity("", ""), 0.0f);
    // Repeats count on one side only: the measure is not symmetric.
    EXPECT_FLOAT_EQ(TextSummary::similarity("a a b", "a c"), 0.8f);
    // The shared words are divided by the mean length, 2.5: two of "a a b" occur in "a c", which
    // gives 0.8, but only one the other way round, which gives 0.4.
    EXPECT_FLOAT_EQ(TextSummary::similarity("a c", "a a b"), 0.4f);
    EXPECT_EQ(TextSummary::key("Hello, world!"), TextSummary::key("Hello world"));
}

TEST(TextSummary, ScoresEqualThePairwiseDefinition)
{
    std::string text = "Cats sleep most of the day in the sun. Dogs sleep at night in the house.\n\n"
                       "The sun rises over the house every day. Birds sing in the sun at dawn.";
    auto scores = TextSummary::rankSentences(text);
    auto expected = TextSummaryPairwiseScores(text);
    // Equal sizes and a lookup of each expected key together prove that both hold the same keys.
    ASSERT_EQ(scores.size(), expected.size());
    for (const auto& [key, score] : expected)
        EXPECT_NEAR(scores.at(key), score, 1e-5) << key;
}

TEST(TextSummary, SummarizesARealArticleAsThePairwiseWayDoes)
{
    std::ifstream file(vu::test::fixturesDirectory() / "article" / "gpl3-article.txt");
    std::stringstream text;
    text << file.rdbuf();
    // A file that did not open leaves the text empty; stopping here keeps two empty summaries from
    // passing as equal.
    ASSERT_GT(text.str().size(), 29000u);
    auto summary = TextSummary::summarize(text.str());
    EXPECT_FALSE(summary.empty());
    EXPECT_EQ(summary, TextSummaryPairwise(text.str()));
}
