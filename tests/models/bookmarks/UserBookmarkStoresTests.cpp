/*
 * Checks that a change still waiting for its save timer is written when a user's stores are
 * flushed. A table gives four stores, each with its file name and a function that makes one change
 * and hands back the store. For each row the loop confirms that the save is pending and the text
 * not yet on disk, then flushes the user's stores and reads the file again.
 */
#include "models/bookmarks/BookmarksTestSupport.h"

#include "models/bookmarks/Bookmarks.h"
#include "models/bookmarks/History.h"
#include "models/bookmarks/ReadingList.h"
#include "models/bookmarks/SearchHistory.h"
#include "foundation/storage/PropertyList.h"

#include <functional>

namespace vu::test {

namespace {

    using platform::Value;

    // Whether a stored value holds the text as one of its strings, at any depth.
    bool storedValueHoldsText(const Value& value, std::string_view text)
    {
        // A string has to match as a whole; an address that merely contains the text does not
        // count.
        if (auto* string = value.string())
            return *string == text;
        if (auto* array = value.array())
            return std::ranges::any_of(*array, [&](const Value& item) { return storedValueHoldsText(item, text); });
        if (auto* dictionary = value.dictionary()) {
            // Only the values of a dictionary are searched, so a text used as a key is not found.
            return std::ranges::any_of(
                *dictionary, [&](const auto& entry) { return storedValueHoldsText(entry.second, text); });
        }
        return false;
    }

    using UserBookmarkStoresTest = BookmarksTest;

    // The app flushes every user's stores when it quits: a change made a moment before, whose save
    // still waits for its timer, must reach the file all the same.
    TEST_F(UserBookmarkStoresTest, AChangeJustBeforeQuitIsInTheFile)
    {
        // The functions return the store as its base class, so that the loop can ask any of them
        // for hasPendingSave. Their return type is spelled out because a lambda without one would
        // return a copy instead of a reference.
        struct Case {
            std::string_view name;
            std::string_view file;
            std::function<ItemsCollection&(User&)> change;
        };
        const std::string text = "https://last-moment.example/";
        const Case cases[] {
            { "bookmarks", Bookmarks::kStorageFileName,
                [&](User& owner) -> ItemsCollection& {
                    owner.bookmarks().addBookmarkForURL(*platform::URL::create(text), "Last", std::nullopt);
                    return owner.bookmarks();
                } },
            { "reading list", ReadingList::kStorageFileName,
                [&](User& owner) -> ItemsCollection& {
                    owner.readingList().addPage({ .url = text, .title = "Last" });
                    return owner.readingList();
                } },
            { "history", History::kStorageFileName,
                [&](User& owner) -> ItemsCollection& {
                    owner.history().addVisit(platform::URL::create(text), "Last", std::nullopt);
                    return owner.history();
                } },
            { "search history", SearchHistory::kStorageFileName,
                [&](User& owner) -> ItemsCollection& {
                    owner.searchHistory().addTerm(text);
                    return owner.searchHistory();
                } },
        };
        for (const auto& test : cases) {
            SCOPED_TRACE(test.name);
            // Each row gets a user of its own, named after the row, so a change from an earlier
            // row cannot be found in this one's folder.
            auto& owner = makeUser(std::string(test.name));
            owner.settings().setValue(Value(100), "historySize");
            auto& store = test.change(owner);
            // Without this check the test could pass for a store that saves at once and needs no
            // flush.
            ASSERT_TRUE(store.hasPendingSave()) << "the change waits for its save timer";
            auto file = *owner.folder() / test.file;
            // The file may not exist yet, which is as good as a file without the text. Finding the
            // text here would make the check after the flush worthless.
            auto before = PropertyList::read(file);
            ASSERT_FALSE(before && storedValueHoldsText(*before, text));

            owner.flushStores();

            auto stored = PropertyList::read(file);
            ASSERT_TRUE(stored);
            EXPECT_TRUE(storedValueHoldsText(*stored, text));
            // The flush must also settle the waiting save, not just write beside it.
            EXPECT_FALSE(store.hasPendingSave());
        }
    }

} // namespace

} // namespace vu::test
