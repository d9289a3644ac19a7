/*
 * Covers editing, importing and searching the records of a collection in memory. The fixture
 * starts every test with an empty collection that treats equal filters as duplicates. Tests fill
 * it through setItems, make one change, and then compare the records, the removals it announced
 * and whether a save is pending. Since setItems itself leaves no save pending, a pending save can
 * be traced to the edit under test. The lookup tests need no edits and pin down which index the
 * first fitting record has.
 */
#include "CollectionTestSupport.h"

namespace vu::test {

namespace {

using namespace std::chrono_literals;

class ItemsCollectionEditing : public CollectionTest {
protected:
    ItemsCollectionEditing()
        : m_collection(makeCollection({ .filtersAreDuplicates = true }))
    {
        // Lets any work scheduled by the creation run out, so hasPendingSave starts from a settled
        // state.
        m_clock.advance(10s);
    }

    void fill(std::initializer_list<const char*> titles)
    {
        platform::Array list;
        for (auto* title : titles)
            list.emplace_back(record("title", title));
        m_collection->setItems(std::move(list));
    }
    std::vector<std::string> titles() const { return valuesOf(*m_collection, "title"); }

    std::unique_ptr<TestCollection> m_collection;
};

using Titles = std::vector<std::string>;

TEST_F(ItemsCollectionEditing, ItemOutsideTheRangeIsNothing)
{
    fill({ "a", "b" });
    EXPECT_FALSE(m_collection->item(-1));
    EXPECT_FALSE(m_collection->item(2));
    EXPECT_EQ(m_collection->item(1), record("title", "b"));
}

TEST_F(ItemsCollectionEditing, MovesLikeTheArrayMove)
{
    struct Case {
        int from;
        int to;
        Titles expected;
    };
    // The record is taken out first and then put in at the target, counted in the shortened list.
    // For 0 to 10, "a" leaves "b", "c" and goes to the end; a target of -1 also means the end. A
    // source out of range, as in 5 to 0, moves nothing.
    const Case cases[] = {
        { 0, 10, { "b", "c", "a" } },
        { 2, 0, { "c", "a", "b" } },
        { 0, 1, { "b", "a", "c" } },
        { 5, 0, { "a", "b", "c" } },
        { 1, -1, { "a", "c", "b" } },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.from);
        // A new collection for each case, or the save pending from the previous case would satisfy
        // the last check.
        m_collection = makeCollection();
        fill({ "a", "b", "c" });
        m_collection->moveItem(testCase.from, testCase.to);
        EXPECT_EQ(titles(), testCase.expected);
        // Even a move from a bad source asks for its save.
        EXPECT_TRUE(m_collection->hasPendingSave());
    }
}

TEST_F(ItemsCollectionEditing, RemoveOutsideTheRangeChangesNothingAndSavesNothing)
{
    fill({ "a", "b", "c" });
    // 3 is the count itself, the first index past the end.
    m_collection->removeItem(3);
    m_collection->removeItem(-1);
    EXPECT_EQ(titles(), (Titles { "a", "b", "c" }));
    EXPECT_FALSE(m_collection->hasPendingSave());
    EXPECT_TRUE(m_collection->removed.empty());

    m_collection->removeItem(1);
    EXPECT_EQ(titles(), (Titles { "a", "c" }));
    EXPECT_EQ(m_collection->removed, std::vector { record("title", "b") });
    EXPECT_TRUE(m_collection->hasPendingSave());
}

TEST_F(ItemsCollectionEditing, AppendAndReplaceDropTheEmptyKey)
{
    m_collection->appendItem({ { "title", "a" }, { "", "junk" } });
    EXPECT_EQ(m_collection->item(0), record("title", "a"));

    // The third argument decides whether the replaced record is announced as removed. Here it is,
    // so "a" is recorded; with false below the list of removals stays at one.
    m_collection->replaceItem(0, { { "title", "b" }, { "", "junk" } }, true, false);
    EXPECT_EQ(m_collection->item(0), record("title", "b"));
    EXPECT_EQ(m_collection->removed, std::vector { record("title", "a") });

    m_collection->replaceItem(0, record("title", "c"), false, false);
    EXPECT_EQ(m_collection->removed.size(), 1u);
    // Index 1 equals the count. Replacing there neither appends "d" nor touches "c".
    m_collection->replaceItem(1, record("title", "d"), true, false);
    EXPECT_EQ(titles(), Titles { "c" });
}

TEST_F(ItemsCollectionEditing, RemoveAllTellsEveryRecord)
{
    fill({ "a", "b" });
    m_collection->removeAllItems();
    EXPECT_EQ(m_collection->count(), 0);
    EXPECT_EQ(m_collection->removed.size(), 2u);
    EXPECT_TRUE(m_collection->hasPendingSave());
}

TEST_F(ItemsCollectionEditing, SetEnabledOneAllOrNoneOutOfRange)
{
    fill({ "a", "b" });
    // The second argument applies the change to all records. While it is false, an index out of
    // range writes nothing, not even a default "enabled" key.
    m_collection->setEnabled(5, false, true);
    m_collection->setEnabled(-1, false, true);
    EXPECT_FALSE(m_collection->hasPendingSave());
    EXPECT_TRUE(m_collection->items()[0]["enabled"].isNull());

    m_collection->setEnabled(1, false, true);
    EXPECT_EQ(m_collection->items()[1]["enabled"], platform::Value(true));
    EXPECT_TRUE(m_collection->items()[0]["enabled"].isNull());

    // With the second argument true the index does not limit the change: record 1, enabled just
    // above, is switched off together with record 0.
    m_collection->setEnabled(0, true, false);
    EXPECT_EQ(m_collection->items()[0]["enabled"], platform::Value(false));
    EXPECT_EQ(m_collection->items()[1]["enabled"], platform::Value(false));
}

TEST_F(ItemsCollectionEditing, ImportReadsRecordsAndSkipsDuplicates)
{
    m_collection->setItems(records({ record("filter", "z") }));
    // "a" comes twice, so the import must also notice duplicates within its own data and not only
    // among the records already there.
    auto data = *PropertyList::data(platform::Value(records({ record("filter", "a"), record("filter", "b"),
        record("filter", "a") })));

    // The last argument chooses between merging and replacing. With false the old "z" goes, and
    // with true the existing records stay; both incoming filters are then known already, so
    // nothing is added.
    EXPECT_TRUE(m_collection->importItems(&data, "any", false));
    EXPECT_EQ(valuesOf(*m_collection, "filter"), (Titles { "a", "b" }));

    EXPECT_TRUE(m_collection->importItems(&data, "any", true));
    EXPECT_EQ(valuesOf(*m_collection, "filter"), (Titles { "a", "b" }));
}

TEST_F(ItemsCollectionEditing, APlainCollectionImportsEveryRecordAndMergesAfterItsOwn)
{
    // The base knows no duplicates: every record comes in, in order.
    auto plain = ItemsCollection::create<ItemsCollection>(m_user.get(), std::nullopt);
    plain->setItems(records({ record("filter", "z") }));
    auto data = *PropertyList::data(platform::Value(records({ record("filter", "a"), record("filter", "a") })));

    // Merging puts the new records after "z" and keeps both copies of "a". Replacing afterwards
    // drops all three and leaves the two imported ones.
    EXPECT_TRUE(plain->importItems(&data, "any", true));
    EXPECT_EQ(valuesOf(*plain, "filter"), (Titles { "z", "a", "a" }));
    EXPECT_TRUE(plain->importItems(&data, "any", false));
    EXPECT_EQ(valuesOf(*plain, "filter"), (Titles { "a", "a" }));
}

TEST_F(ItemsCollectionEditing, ImportOfAnythingButRecordsChangesNothing)
{
    fill({ "kept" });
    // A valid property list, refused because its top level is a dictionary and not a list of
    // records.
    auto dictionary = *PropertyList::data(platform::Value(platform::Dictionary { { "title", "x" } }));
    // Six bytes that begin like a binary property list and then stop.
    platform::Data broken { 'b', 'p', 'l', 'i', 's', 't' };
    // Each call asks to replace, so "kept" survives only if the data is checked before the old
    // records are cleared.
    EXPECT_FALSE(m_collection->importItems(nullptr, "any", false));
    EXPECT_FALSE(m_collection->importItems(&dictionary, "any", false));
    EXPECT_FALSE(m_collection->importItems(&broken, "any", false));
    EXPECT_EQ(titles(), Titles { "kept" });
    EXPECT_FALSE(m_collection->hasPendingSave());
}

TEST_F(ItemsCollectionEditing, LookupsFindTheFirstFittingRecord)
{
    m_collection->setItems(records({
        { { "id", "x" }, { "url", "https://engine.example/?q=%@" } },
        { { "url", "http://plain.example/" }, { "shortcut", "p" } },
        { { "url", "ftp://files.example/" }, { "filter", "*" } },
        { { "filter", "*://*" }, { "script", "s" } },
        { { "filter", "*://bank.example/*" }, { "css", "c" } },
        { { "filter", "  *://shop.example/*\n" }, { "id", 7 } },
    }));

    // The search text lacks the scheme and the trailing "%@" of the stored address. The http
    // scheme may be left out as well, while the ftp address is looked up with its scheme.
    EXPECT_EQ(m_collection->indexOfURL("engine.example/?q="), 0);
    EXPECT_EQ(m_collection->indexOfURL("plain.example/"), 1);
    EXPECT_EQ(m_collection->indexOfURL("ftp://files.example/"), 2);
    // No address finds the first record without a "url", which is index 3. The missing filter
    // below works the same way and finds index 0.
    EXPECT_EQ(m_collection->indexOfURL(std::nullopt), 3);
    EXPECT_EQ(m_collection->indexOfFilter("*"), 2);
    EXPECT_EQ(m_collection->indexOfOptionalFilter(std::nullopt), 0);
    // Record 3 has no "css", and the empty text stands for that. With no filter and two empty
    // texts, record 0 fits because it has none of the three keys.
    EXPECT_EQ(m_collection->indexOfScriptRule("*://*", "s", ""), 3);
    EXPECT_EQ(m_collection->indexOfScriptRule(std::nullopt, "", ""), 0);
    EXPECT_EQ(m_collection->indexOfKeyValue("shortcut", "p"), 1);
    // The stored id is the number 7, which the text "7" does not equal. Searching with a number
    // value finds it at index 5.
    EXPECT_EQ(m_collection->indexOfKeyValue("id", "7"), std::nullopt);
    // A missing key counts as empty text, so record 1 is the first to fit; record 0 has the id
    // "x".
    EXPECT_EQ(m_collection->indexOfKeyText("id", ""), 1);
    EXPECT_EQ(m_collection->indexOfItem(platform::Value(7), "id"), 5);
    EXPECT_EQ(m_collection->indexOfItem(platform::Value(), "css"), 0);
}

TEST_F(ItemsCollectionEditing, MatchingFiltersSkipCatchAllsUnlessTrimmed)
{
    m_collection->setItems(records({ record("filter", "*"), record("filter", "*://*"),
        record("filter", "*://bank.example/*"), record("filter", " *://shop.example/* ") }));

    struct Case {
        const char* url;
        std::optional<int> matching;
        std::optional<int> trimmed;
    };
    const Case cases[] = {
        { "https://bank.example/login", 2, 0 },
        { "http://bank.example:8080/login", 2, 0 },
        { "http://bank.example:8080", std::nullopt, 0 },
        { "https://shop.example/cart", std::nullopt, 0 },
        { "https://other.example/?u=https://bank.example/", std::nullopt, 0 },
        { "no scheme bank.example/x", std::nullopt, 0 },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.url);
        EXPECT_EQ(m_collection->indexOfMatchingFilter(testCase.url), testCase.matching);
        EXPECT_EQ(m_collection->indexOfMatchingTrimmedFilter(testCase.url), testCase.trimmed);
    }
    m_collection->setItems(records({ record("filter", "*://*"), record("filter", " *://shop.example/* ") }));
    EXPECT_EQ(m_collection->indexOfMatchingTrimmedFilter("https://shop.example/cart"), 0);
    // Without a catch-all in front, a hit at 0 can only come from the padded filter itself. The
    // host name inside a query, as in the next check, is no match.
    m_collection->setItems(records({ record("filter", " *://shop.example/* ") }));
    EXPECT_EQ(m_collection->indexOfMatchingTrimmedFilter("https://shop.example/cart"), 0);
    EXPECT_EQ(m_collection->indexOfMatchingTrimmedFilter("https://evil.example/?shop.example/"), std::nullopt);
    // A filter padded with no-break spaces or a line break is found as well.
    m_collection->setItems(records({ record("filter", "\u00a0*://shop.example/*\u2028\n") }));
    EXPECT_EQ(m_collection->indexOfMatchingTrimmedFilter("https://shop.example/cart"), 0);
}

TEST_F(ItemsCollectionEditing, BaseEditorAnswers)
{
    EXPECT_TRUE(m_collection->allowsAdding());
    EXPECT_TRUE(m_collection->allowsEditing());
    EXPECT_FALSE(m_collection->allowsDeleting());
    EXPECT_TRUE(m_collection->allowsReordering());
    EXPECT_TRUE(m_collection->addActions().empty());
    bool called = false;
    // The base offers no add actions, yet it still has to call back, with no index. The flag is
    // read straight after the call, so the callback must run before performAddAction returns.
    m_collection->performAddAction(0, {}, [&](std::optional<int> index) {
        called = true;
        EXPECT_FALSE(index);
    });
    EXPECT_TRUE(called);
}

} // namespace

} // namespace vu::test
