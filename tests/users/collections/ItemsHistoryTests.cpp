/*
 * Checks a history list that keeps its newest entries up to a limit and holds one entry per unique
 * key. Its test subclass uses "url" as the key and lets the limit change between appends.
 * Appending does the work: it removes an older entry with the same key, adds the new one at the
 * end and trims from the front.
 */
#include "CollectionTestSupport.h"

#include "users/collections/ItemsHistory.h"
#include "foundation/locale/LocaleManager.h"
#include "platform/foundation/Bundle.h"

namespace vu::test {

namespace {

class TestHistory : public ItemsHistory {
public:
    using ItemsHistory::ItemsHistory;
    std::optional<std::string> storageFileName() const override { return "history.plist"; }
    int historyLimit() const override { return limit; }
    std::string uniqueKey() const override { return "url"; }
    // Read through historyLimit, so a new value takes effect at the next append and does not trim
    // by itself.
    int limit { 3 };
};

class ItemsHistoryTest : public CollectionTest {
protected:
    ItemsHistoryTest()
        : m_history(ItemsCollection::create<TestHistory>(m_user.get(), m_folder))
    {
        m_clock.advance(std::chrono::seconds(10));
    }

    void append(std::initializer_list<const char*> urls)
    {
        for (auto* url : urls)
            m_history->appendItem(record("url", url));
    }
    std::vector<std::string> urls() const { return valuesOf(*m_history, "url"); }

    std::unique_ptr<TestHistory> m_history;
};

using URLs = std::vector<std::string>;

TEST_F(ItemsHistoryTest, AnEntryAddedAgainMovesToTheEndAndTheOldestFallOff)
{
    append({ "a", "b", "c" });
    append({ "b" });
    EXPECT_EQ(urls(), (URLs { "a", "c", "b" }));
    // A fourth entry exceeds the limit of 3, so "a", now the oldest, goes.
    append({ "d" });
    EXPECT_EQ(urls(), (URLs { "c", "b", "d" }));
}

TEST_F(ItemsHistoryTest, LimitZeroIgnoresAppends)
{
    append({ "a" });
    // Lets the save of "a" finish, so that a pending save at the end could only come from "b".
    m_clock.advance(std::chrono::seconds(5));
    m_history->limit = 0;
    append({ "b" });
    EXPECT_EQ(urls(), URLs { "a" });
    EXPECT_FALSE(m_history->hasPendingSave());
}

TEST_F(ItemsHistoryTest, LoweredLimitTrimsAtTheNextAppend)
{
    m_history->limit = 5;
    append({ "a", "b", "c", "d", "e" });
    m_history->limit = 2;
    // This makes six entries against a limit of 2, so four go in one append.
    append({ "f" });
    EXPECT_EQ(urls(), (URLs { "e", "f" }));
}

TEST_F(ItemsHistoryTest, RecordsWithoutTheKeyReplaceEachOtherAndLoseTheEmptyKey)
{
    m_history->appendItem(record("title", "first"));
    append({ "a" });
    // Neither this record nor "first" has a url, so they count as the same entry: "first" goes,
    // "a" moves to position 0 and this one follows.
    m_history->appendItem({ { "title", "second" }, { "", "junk" } });
    ASSERT_EQ(m_history->count(), 2);
    EXPECT_EQ(m_history->item(1), record("title", "second"));
}

TEST_F(ItemsHistoryTest, IsNotEditableInTheGenericEditor)
{
    EXPECT_FALSE(m_history->allowsAdding() || m_history->allowsEditing() || m_history->allowsDeleting()
        || m_history->allowsReordering());
    EXPECT_EQ(m_history->title(), "History");
    // The title is an interface text: it follows the interface language.
    LocaleManager::resetShared(
        std::make_unique<LocaleManager>(platform::Bundle::main(), std::vector<std::string> { "de" }));
    EXPECT_EQ(m_history->title(), "Verlauf");
    // The manager is shared, so the German one is dropped before other tests read their texts.
    LocaleManager::resetShared(nullptr);
}

} // namespace

} // namespace vu::test
