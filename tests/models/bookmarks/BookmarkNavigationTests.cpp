/*
 * Checks how Bookmarks remembers the way through the folders and which part of the tree it
 * collects for the watch. Navigation entries are stored as text in the user's settings and later
 * resolved to a folder id, against a tree that may have changed in between. A flag chooses between
 * the stack of the bookmarks and that of the favourites, which have separate settings keys. The
 * tests look at the stored text as well as at what Bookmarks returns for it.
 */
#include "BookmarksTestSupport.h"

#include "models/bookmarks/Bookmarks.h"

#include <fmt/format.h>

namespace vu::test {

namespace {

    using platform::Value;

    constexpr std::string_view kSeparator = "|\u00B0|";

    // Spells out a folder entry as it is stored: the id, the title, how many earlier siblings have
    // that title, and the position among all siblings. The folder x below has the title Other, no
    // namesake before it and position 2.
    std::string entry(std::string_view id, std::string_view title, int before, int position)
    {
        return fmt::format("{}{}{}{}{}{}{}", id, kSeparator, title, kSeparator, before, kSeparator, position);
    }

    class BookmarkNavigationTest : public BookmarksTest {
    protected:
        Bookmarks& bookmarks() { return user().bookmarks(); }
        void install(platform::Dictionary root) { bookmarks().setItems({ Value(std::move(root)) }); }
        // Reads a stack straight from the settings, because navigationStack() may shorten it on
        // the way. A value that is no array gives an empty list.
        std::vector<std::string> stored(std::string_view key)
        {
            std::vector<std::string> list;
            auto value = user().settings().valueForKey(key);
            if (auto* array = value.array()) {
                for (const auto& element : *array)
                    list.emplace_back(element.stringValue());
            }
            return list;
        }
    };

    TEST_F(BookmarkNavigationTest, FolderEntriesNameTheFolderByIdTitleAndPosition)
    {
        // The bookmark a and the folder w1 precede w2 with the same title, which gives it the
        // count 2; as the fifth child it has position 4.
        install(folder("0", "Bookmarks",
            { bookmark("a", "Work", "u"), folder("w1", "Work", {}), folder("x", "Other", {}), separator("s"),
                folder("w2", "Work", {}) }));
        auto& store = bookmarks();
        store.pushNavigationEntry("x", std::nullopt, false);
        store.pushNavigationEntry("w2", std::nullopt, false);
        // This entry names no folder of the tree and is stored unchanged.
        store.pushNavigationEntry("_h", std::nullopt, false);
        store.pushNavigationEntry("0", std::nullopt, true);
        // An unknown id without a parent is stored as the root's entry; with a parent, as in the
        // next call, it stays a bare id.
        store.pushNavigationEntry("gone", std::nullopt, true);
        store.pushNavigationEntry("gone", "x", true);
        EXPECT_EQ(stored("bookmarksNavStack"),
            (std::vector<std::string> { entry("x", "Other", 0, 2), entry("w2", "Work", 2, 4), "_h" }));
        EXPECT_EQ(stored("favoritesNavStack"),
            (std::vector<std::string> { entry("0", "Bookmarks", 0, 0), entry("0", "Bookmarks", 0, 0), "gone" }));

        // The folder's id changed: the title and count find it again, counting folders only.
        install(folder(
            "0", "Bookmarks", { bookmark("a", "Work", "u"), folder("n1", "Work", {}), folder("n2", "Work", {}) }));
        struct Case {
            std::string entry;
            std::optional<std::string> parent;
            std::optional<std::string> resolved;
        };
        // A matching id wins, even with a wrong title and wrong numbers. Otherwise the count picks
        // among the folders of that title: 0 gives n1, 1 gives n2, and 2 is one too many. Without
        // a parent the result is the root; a bare id or an unknown parent gives nothing.
        std::vector<Case> cases {
            { entry("w1", "Work", 1, 1), "0", "n2" },
            { entry("w1", "Work", 0, 1), "0", "n1" },
            { entry("w2", "Work", 2, 4), "0", std::nullopt },
            { entry("n1", "Anything", 9, 9), "0", "n1" },
            { entry("0", "Bookmarks", 0, 0), "0", "0" },
            { entry("q", "Work", 0, 0), std::nullopt, "0" },
            { "n1", "0", std::nullopt },
            { entry("n1", "Work", 0, 0), "missing", std::nullopt },
        };
        for (const auto& test : cases)
            EXPECT_EQ(store.resolveNavigationEntry(test.entry, test.parent), test.resolved) << test.entry;
    }

    // Reading the stack also changes it: the empty entries at its end are dropped and the
    // shortened stack is written back, so three stored entries become one.
    TEST_F(BookmarkNavigationTest, TrailingEditorEntriesAreDroppedOnRead)
    {
        install(folder("0", "Bookmarks", { folder("a", "A", {}) }));
        auto& store = bookmarks();
        EXPECT_FALSE(store.navigationStack(false));
        store.pushNavigationEntry("_b", std::nullopt, false);
        store.pushNavigationEntry("", "a", false);
        store.pushNavigationEntry("", "a", false);
        EXPECT_EQ(stored("bookmarksNavStack").size(), 3u);
        EXPECT_EQ(store.navigationStack(false), (std::vector<std::string> { "_b" }));
        EXPECT_EQ(stored("bookmarksNavStack"), (std::vector<std::string> { "_b" }));
        store.popNavigationEntry(false);
        // A stack popped down to nothing reads the same as one never pushed to, and popping once
        // more is allowed.
        EXPECT_FALSE(store.navigationStack(false));
        store.popNavigationEntry(false);

        user().settings().setValue(Value(platform::Array { Value("_b"), Value(3) }), "favoritesNavStack");
        EXPECT_FALSE(store.navigationStack(true)) << "a stack with a number in it is no stack";
        // The unusable value is replaced and not extended, so the new stack has just this entry.
        store.pushNavigationEntry("_q", std::nullopt, true);
        EXPECT_EQ(stored("favoritesNavStack"), (std::vector<std::string> { "_q" }));
    }

    // The argument selects what is collected: 0 the contents of the favourites folder without the
    // folder itself, 1 the folders marked for the watch together with the folders leading to them,
    // 2 the whole tree.
    TEST_F(BookmarkNavigationTest, TheWatchGetsTitlesAddressesAndFoldersOnly)
    {
        auto smart = with(
            folder("S", "Smart", { bookmark("a", "copy", "https://a.example/") }), "rules", platform::Dictionary {});
        // Unmarked is kept in mode 1 because it leads to Marked. The third folder has no mark
        // anywhere below it and is dropped, as is Fav, which is a favourite but not marked for the
        // watch.
        auto root = folder("0", "Bookmarks",
            { with(folder("F", "Fav", { bookmark("a", "A", "https://a.example/"), separator("s"), smart }), "favorites",
                  true),
                folder("U", "Unmarked",
                    { with(folder("M", "Marked", { with(bookmark("b", "B", "https://b.example/"), "date", 3.0) }),
                        "watch", true) }),
                folder("E", "Empty unmarked", { folder("E2", "Nothing marked", {}) }) });
        install(std::move(root));
        auto& store = bookmarks();

        auto favorites = store.collectBookmarks(0);
        EXPECT_EQ(Value(favorites),
            Value(platform::Array {
                Value(platform::Dictionary { { "title", Value("A") }, { "url", Value("https://a.example/") } }) }));
        auto marked = store.collectBookmarks(1);
        ASSERT_EQ(marked.size(), 1u);
        EXPECT_EQ(marked[0]["title"].stringValue(), "Unmarked");
        EXPECT_EQ(marked[0]["childs"][0]["title"].stringValue(), "Marked");
        // Comparing the whole dictionary proves that B's id and date are left behind.
        EXPECT_EQ(marked[0]["childs"][0]["childs"][0],
            Value(platform::Dictionary { { "title", Value("B") }, { "url", Value("https://b.example/") } }));
        auto whole = store.collectBookmarks(2);
        ASSERT_EQ(whole.size(), 3u);
        EXPECT_EQ(whole[0]["childs"].size(), 1u) << "no separator, no smart folder";
    }

} // namespace

} // namespace vu::test
