/*
 * Checks the helpers that treat a loosely typed dictionary as a bookmark-like item, along with two
 * collection helpers. The accessors read id, title, address and children from fixed keys and
 * tolerate values of the wrong type. The setters write the same keys and drop a key when given
 * nothing. The remaining tests cover the lookup by key prefix and the moving of a list element.
 */
#include "browser/window/ItemDictionary.h"
#include "foundation/collections/MoveElement.h"

#include <gtest/gtest.h>

namespace vu::test {

namespace {

    using platform::Array;
    using platform::Dictionary;
    using platform::Value;

    TEST(ItemDictionary, AccessorsReadTextsOnlyAndKnowFoldersAndSeparators)
    {
        Dictionary bookmark { { "id", "b1" }, { "title", "Example" }, { "url", "https://example.com/" } };
        EXPECT_EQ(idOfItem(bookmark), "b1");
        EXPECT_EQ(titleOfItem(bookmark), "Example");
        EXPECT_EQ(urlOfItem(bookmark)->absoluteString(), "https://example.com/");
        EXPECT_FALSE(isFolderItem(bookmark));
        EXPECT_EQ(childsOfItem(bookmark), std::nullopt);

        // Numbers and booleans are not converted to text, and a missing address gives nullopt.
        Dictionary odd { { "id", 5 }, { "title", true } };
        EXPECT_EQ(idOfItem(odd), "");
        EXPECT_EQ(titleOfItem(odd), "");
        EXPECT_EQ(urlOfItem(odd), std::nullopt);

        EXPECT_TRUE(isFolderItem({ { "childs", Array {} } }));
        // The key "childs" alone makes a folder, whatever its value; reading the children is
        // stricter.
        EXPECT_TRUE(isFolderItem({ { "childs", "not a list" } }));
        EXPECT_EQ(childsOfItem({ { "childs", "not a list" } }), std::nullopt);
        // One element that is no dictionary, here the 3, discards the whole list instead of being
        // skipped.
        EXPECT_EQ(childsOfItem({ { "childs", Array { Dictionary {}, 3 } } }), std::nullopt);
        EXPECT_EQ(childsOfItem({ { "childs", Array { bookmark } } }), std::vector<Dictionary> { bookmark });

        // A separator needs the dash in both title and address, so a bookmark merely titled "-"
        // stays a bookmark.
        EXPECT_TRUE(isSeparatorItem({ { "title", "-" }, { "url", "-" } }));
        EXPECT_FALSE(isSeparatorItem({ { "title", "-" } }));
    }

    TEST(ItemDictionary, SettersStoreTextsAndRemoveKeysForNothing)
    {
        Dictionary item;
        setIDOfItem(item, "x");
        setTitleOfItem(item, "Title");
        setURLOfItem(item, platform::URL::create("https://example.com/a"));
        // An empty list is stored as an empty array, which keeps the item a folder. Only nullopt
        // removes the key.
        setChildsOfItem(item, std::vector<Dictionary> {});
        EXPECT_EQ(item,
            (Dictionary {
                { "id", "x" }, { "title", "Title" }, { "url", "https://example.com/a" }, { "childs", Array {} } }));
        setURLOfItem(item, std::nullopt);
        setChildsOfItem(item, std::nullopt);
        EXPECT_EQ(item, (Dictionary { { "id", "x" }, { "title", "Title" } }));
    }

    TEST(ItemDictionary, FirstEntryWithKeyPrefixComparesCaseSensitively)
    {
        // "beta2" is listed before "beta1" on purpose: the match is the first in key order, not in
        // the order written here.
        Dictionary dictionary { { "Alpha", 1 }, { "beta2", 2 }, { "beta1", 3 }, { "gamma", 4 } };
        auto* entry = firstEntryWithKeyPrefix(dictionary, "beta");
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->first, "beta1");
        EXPECT_EQ(firstEntryWithKeyPrefix(dictionary, "alpha"), nullptr);
        EXPECT_EQ(firstEntryWithKeyPrefix(dictionary, "z"), nullptr);
        EXPECT_EQ(firstEntryWithKeyPrefix(dictionary, "")->first, "Alpha");
    }

    TEST(ItemDictionary, MoveElementInsertsInsideTheShortenedListOrAppends)
    {
        struct Case {
            std::vector<std::string> list;
            int from;
            int to;
            std::vector<std::string> expected;
        };
        // The target index counts after the element is taken out: moving 0 to 2 in a b c d leaves
        // b c d, and a goes in at 2, giving b c a d. A target past the end or negative appends,
        // while a source outside the list changes nothing.
        const Case cases[] = {
            { { "a", "b", "c", "d" }, 0, 2, { "b", "c", "a", "d" } },
            { { "a", "b", "c", "d" }, 1, 9, { "a", "c", "d", "b" } },
            { { "a", "b", "c" }, 1, -1, { "a", "c", "b" } },
            { { "a", "b", "c", "d" }, 5, 0, { "a", "b", "c", "d" } },
            { { "a", "b", "c", "d" }, -1, 0, { "a", "b", "c", "d" } },
            { { "a", "b", "c", "d" }, 3, 0, { "d", "a", "b", "c" } },
        };
        // Copied from the const table, because moveElement changes the list in place.
        for (auto testCase : cases) {
            moveElement(testCase.list, testCase.from, testCase.to);
            EXPECT_EQ(testCase.list, testCase.expected) << testCase.from << " to " << testCase.to;
        }
    }

} // namespace

} // namespace vu::test
