/*
 * Checks the search for suggestions in a collection's records. startSuggestions takes the records
 * as they are at the call, searches them on a worker and hands the matches to its completion on
 * the main loop. Tests therefore start a search, perhaps change, restart or release the
 * collection, and then call finish(), before which nothing is delivered. Most completions write to
 * locals of the test by reference, so finish() must run while those still exist. One test calls
 * the static searchItems directly, without worker or loop.
 */
#include "CollectionTestSupport.h"

#include "platform/runloop/RunLoop.h"
#include "platform/runloop/WorkerPool.h"

#include <fmt/format.h>

namespace vu::test {

namespace {

using Suggestions = ItemsCollection::Suggestions;

// Keeps the order of the suggestions, so comparing the result checks their order as well as their
// content.
std::vector<std::string> urls(const Suggestions& suggestions)
{
    std::vector<std::string> list;
    for (const auto& suggestion : suggestions)
        list.emplace_back(suggestion.at("url").stringValue());
    return list;
}

platform::Dictionary page(const char* url, const char* title)
{
    return { { "url", url }, { "title", title } };
}

class ItemsCollectionSuggestions : public CollectionTest {
protected:
    // Runs the background search to its end and delivers on the main loop.
    void finish()
    {
        // The worker comes first, since it is what posts the results to the loop. The other way
        // round, the loop would find nothing and the results would stay undelivered.
        platform::WorkerPool::shared().waitUntilIdle();
        platform::RunLoop::main().runUntilIdle();
    }
};

TEST_F(ItemsCollectionSuggestions, SearchesFoldersAndStopsAtTheLimit)
{
    auto collection = makeCollection();
    collection->setItems(records({
        page("https://a.example/", "A"),
        { { "title", "folder" },
            { "childs",
                platform::Value(records({ page("https://b.example/", "B"), page("https://c.example/", "C") })) } },
        page("https://d.example/", "D"),
    }));

    // Empty until the completion runs, which tells a search that delivered no matches from one
    // that did not deliver.
    std::optional<Suggestions> delivered;
    // An empty term matches each page. The search goes into the folder where it stands in the
    // list, giving a, b, c; the limit of 3 is then reached and d is left out. The folder itself is
    // no result.
    collection->startSuggestions("", 3, true, false, [&](Suggestions results) { delivered = std::move(results); });
    finish();

    ASSERT_TRUE(delivered);
    EXPECT_EQ(urls(*delivered),
        (std::vector<std::string> { "https://a.example/", "https://b.example/", "https://c.example/" }));
    EXPECT_EQ(delivered->at(0).at("title"), platform::Value("A"));
    EXPECT_FALSE(collection->hasRunningSuggestions());
}

TEST_F(ItemsCollectionSuggestions, MatchesAddressOrTitleWithoutRegardToCase)
{
    struct Case {
        const char* term;
        bool searchURL;
        bool searchTitle;
        std::vector<std::string> expected;
    };
    // With both flags set, a match in either field is enough, and results keep the order of the
    // list. In the last two rows U followed by U+0308 equals Ü, and ß folds to ss, so "strasse"
    // finds "Hauptstraße".
    const Case cases[] = {
        { "news", true, false, { "https://NEWS.example/" } },
        { "news", false, true, { "https://w.example/" } },
        { "NEWS", true, true, { "https://NEWS.example/", "https://w.example/" } },
        { "zzz", true, true, {} },
        // Letters beyond ASCII fold by Unicode rules, composed or not.
        { "über", false, true, { "https://u.example/" } },
        { "U\u0308BER", false, true, { "https://u.example/" } },
        { "strasse", false, true, { "https://s.example/" } },
    };
    auto collection = makeCollection();
    collection->setItems(records({ page("https://NEWS.example/", "Front"), page("https://w.example/", "Daily News"),
        page("https://u.example/", "Über uns"), page("https://s.example/", "Hauptstraße") }));
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.term);
        std::optional<Suggestions> delivered;
        collection->startSuggestions(testCase.term, 10, testCase.searchURL, testCase.searchTitle,
            [&](Suggestions results) { delivered = std::move(results); });
        finish();
        // Holds for "zzz" too: a search without matches still calls its completion, with an empty
        // list.
        ASSERT_TRUE(delivered);
        EXPECT_EQ(urls(*delivered), testCase.expected);
    }
}

TEST_F(ItemsCollectionSuggestions, NewestFirstAndTitleKeyComeFromTheCollection)
{
    ItemsCollection::SuggestionQuery query { "", 1, false, true, true, "term" };
    Suggestions results;
    // Newest means last in the list, so the search runs from the back, and with a limit of 1 it
    // stops at "new".
    ItemsCollection::searchItems(query, records({ { { "term", "old" } }, { { "term", "new" } } }), results);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].at("title"), platform::Value("new"));
    // The text under the key "term" is reported as "title"; a record without an address gets an
    // empty "url" instead of lacking the key.
    EXPECT_EQ(results[0].at("url"), platform::Value(""));
}

TEST_F(ItemsCollectionSuggestions, WithoutFlagsNothingStartsAndTheCompletionNeverRuns)
{
    auto collection = makeCollection();
    collection->setItems(records({ page("https://a.example/", "A") }));
    bool called = false;
    // With neither field to search, the call returns without starting anything. A caller must not
    // leave work to the completion, as it does not run.
    collection->startSuggestions("", 5, false, false, [&](Suggestions) { called = true; });
    finish();
    EXPECT_FALSE(called);
    EXPECT_FALSE(collection->hasRunningSuggestions());
}

TEST_F(ItemsCollectionSuggestions, NewSearchCancelsTheOldOneWhichDeliversNothing)
{
    auto collection = makeCollection();
    collection->setItems(records({ page("https://a.example/", "A") }));
    std::vector<std::string> deliveries;
    collection->startSuggestions("a", 5, true, false, [&](Suggestions) { deliveries.push_back("first"); });
    // The main loop has not run since the first call, so the first search may have finished but
    // cannot have delivered. Its results have to be dropped even then.
    collection->startSuggestions("a", 5, true, false, [&](Suggestions) { deliveries.push_back("second"); });
    finish();
    EXPECT_EQ(deliveries, std::vector<std::string> { "second" });
}

TEST_F(ItemsCollectionSuggestions, ChangesDuringASearchDoNotReachIt)
{
    auto collection = makeCollection();
    collection->setItems(records({ page("https://a.example/", "A") }));
    std::optional<Suggestions> delivered;
    collection->startSuggestions("", 5, true, false, [&](Suggestions results) { delivered = std::move(results); });
    collection->appendItem(page("https://b.example/", "B"));
    // Changing a record in place is the harder case: it must not reach the list that the worker is
    // reading.
    collection->mutableItems().front() = platform::Value(page("https://changed.example/", "C"));
    finish();
    ASSERT_TRUE(delivered);
    EXPECT_EQ(urls(*delivered), std::vector<std::string> { "https://a.example/" });
}

TEST_F(ItemsCollectionSuggestions, DeliversTheFirstMatchesOfALongListEarly)
{
    auto collection = makeCollection();
    platform::Array list;
    // One match lies at 10, within the first 4,096 records, the other at 9000, well beyond them.
    for (int index = 0; index < 10000; ++index) {
        auto url = index == 10 || index == 9000 ? fmt::format("https://match{}.example/", index)
                                                : fmt::format("https://other{}.example/", index);
        list.emplace_back(page(url.c_str(), "page"));
    }
    collection->setItems(std::move(list));
    // The completion can run more than once for a search. Each delivery holds the matches found so
    // far, so match10 comes again in the second; a receiver replaces its list and does not append.
    std::vector<std::vector<std::string>> deliveries;
    collection->startSuggestions(
        "match", 5, true, false, [&](Suggestions results) { deliveries.push_back(urls(results)); });
    finish();
    EXPECT_EQ(deliveries,
        (std::vector<std::vector<std::string>> {
            { "https://match10.example/" }, { "https://match10.example/", "https://match9000.example/" } }))
        << "what the first 4,096 records hold comes before the rest is searched";
    EXPECT_FALSE(collection->hasRunningSuggestions());
}

TEST_F(ItemsCollectionSuggestions, ReleasedCollectionDeliversNothing)
{
    auto collection = makeCollection();
    collection->setItems(records({ page("https://a.example/", "A") }));
    bool called = false;
    collection->startSuggestions("", 5, true, false, [&](Suggestions) { called = true; });
    // Released before the loop has run: a result already waiting there must not call the
    // completion.
    collection.reset();
    finish();
    EXPECT_FALSE(called);
}

} // namespace

} // namespace vu::test
