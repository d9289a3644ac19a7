/*
 * Covers the order of a folder's children, by sorting and by moving, and the listing of folders
 * with the paths to them. sortChildren() takes an array and returns a sorted one, so its test runs
 * on loose nodes without a user. The other tests store a small tree first and then work on it
 * through Bookmarks, comparing ids in the order they come out.
 */
#include "BookmarksTestSupport.h"

#include "models/bookmarks/BookmarkItems.h"
#include "models/bookmarks/Bookmarks.h"
#include "foundation/locale/LocalizedString.h"

namespace vu::test {

namespace {

    using platform::Value;

    // Nodes named by their title: "-" a separator, "/x" a folder x.
    platform::Array nodes(std::vector<std::string> titles)
    {
        platform::Array list;
        // Numbers follow the position, separators included: B, -, A become id0, id1 and id2.
        int number = 0;
        for (auto& title : titles) {
            auto id = "id" + std::to_string(number++);
            if (title == "-")
                list.emplace_back(separator(id));
            else if (title.starts_with('/'))
                list.emplace_back(folder(id, title.substr(1), {}));
            else
                list.emplace_back(bookmark(id, title, "https://" + title + ".example/"));
        }
        return list;
    }

    // Reduces nodes to their titles for comparison; a separator appears as a dash.
    std::vector<std::string> titles(const platform::Array& list)
    {
        std::vector<std::string> result;
        for (const auto& node : list)
            result.emplace_back(node["title"].stringValue());
        return result;
    }

    // Each run of nodes between separators is sorted by itself, so nothing crosses a separator.
    // One at the end is dropped, while one at the start or two in a row stay.
    TEST(BookmarkSorting, SortsBetweenSeparatorsStably)
    {
        using Titles = std::vector<std::string>;
        // The label is passed as text, the form in which labels are stored.
        auto labelled = [](std::string title, std::string label) {
            return Value(with(bookmark(title, title, "u"), "label", std::move(label)));
        };
        // Without a date the key is left out altogether, which is what the undated case needs.
        auto dated = [](std::string title, std::optional<double> date) {
            auto node = bookmark(title, title, "u");
            if (date)
                node.emplace("date", Value(*date));
            return Value(node);
        };
        // The numbers of kind are 0 for the title, 1 for the address, 2 for folders before
        // bookmarks with titles sorted in each group, 3 for the label and 4 for the date.
        struct Case {
            std::string what;
            platform::Array list;
            bool ascending;
            int kind;
            Titles sorted;
        };
        // Titles are compared by character code, so B, which is 66, comes before a, which is 97. A
        // missing label equals label 0, so y and z tie and keep their order; a missing date comes
        // before the date 1.
        std::vector<Case> cases {
            { "titles up", nodes({ "B", "a", "-", "c", "A" }), true, 0, { "B", "a", "-", "A", "c" } },
            { "titles down", nodes({ "B", "a", "-", "c", "A" }), false, 0, { "a", "B", "-", "c", "A" } },
            { "a separator at the end goes", nodes({ "x", "-" }), true, 0, { "x" } },
            { "one at the start stays", nodes({ "-", "x" }), true, 0, { "-", "x" } },
            { "two in a row stay", nodes({ "x", "-", "-", "y" }), true, 0, { "x", "-", "-", "y" } },
            { "folders first", nodes({ "b", "/z", "a", "/c" }), true, 2, { "c", "z", "a", "b" } },
            { "addresses", nodes({ "b", "a" }), true, 1, { "a", "b" } },
            { "equal titles keep their order",
                platform::Array { Value(bookmark("1", "same", "u")), Value(bookmark("2", "same", "v")) }, false, 0,
                { "same", "same" } },
            { "unlabelled first",
                platform::Array { labelled("x", "2"), labelled("y", "0"), Value(bookmark("z", "z", "u")) }, true, 3,
                { "y", "z", "x" } },
            { "undated first", platform::Array { dated("x", 5), dated("y", std::nullopt), dated("z", 1) }, true, 4,
                { "y", "z", "x" } },
        };
        for (auto& test : cases) {
            auto sorted = Bookmarks::sortChildren(test.list, test.ascending, test.kind);
            EXPECT_EQ(titles(sorted), test.sorted) << test.what;
        }
        for (bool ascending : { true, false }) {
            // Index 7 is the row of equal titles, where titles alone cannot show an exchange but
            // ids can. A row inserted before it would shift the index.
            auto equal = Bookmarks::sortChildren(cases[7].list, ascending, 0);
            EXPECT_EQ(equal[0]["id"].stringValue(), "1") << "equal titles keep their order either way";
        }
        auto withSeparator = Bookmarks::sortChildren(nodes({ "B", "-", "A" }), true, 0);
        EXPECT_NE(withSeparator[1]["id"].stringValue(), "id1") << "the separator is a new one";
        // The new separator has the same three entries that separator() gives: id, title and
        // address.
        EXPECT_EQ(withSeparator[1].dictionary()->size(), 3u);
    }

    // The folder A holds three bookmarks and the subfolder B. The smart folder S holds C, which
    // the folder list and the paths must not reach.
    class BookmarkFoldersTest : public BookmarksTest {
    protected:
        BookmarkFoldersTest()
        {
            auto smart = with(folder("S", "Smart", { folder("C", "Copy", {}) }), "rules", platform::Dictionary {});
            auto root = folder("0", "Bookmarks",
                { folder("A", "A",
                      { bookmark("a1", "1", "u"), bookmark("a2", "2", "u"), bookmark("a3", "3", "u"),
                          folder("B", "B", {}) }),
                    smart, bookmark("x", "X", "u") });
            user().bookmarks().setItems({ Value(std::move(root)) });
        }
    };

    TEST_F(BookmarkFoldersTest, MovesWithinAFolder)
    {
        auto& store = user().bookmarks();
        struct Case {
            int from;
            int to;
            std::vector<std::string> ids;
        };
        // The cases build on each other, as each starts from the order the one before it left.
        // Target 99 is cut to the end, so a1 goes last. Sources 4 and -1 lie outside the indexes 0
        // to 3 and change nothing, though the call still succeeds. Moving 3 to 0 brings a1 back to
        // the front.
        const Case cases[] = { { 0, 99, { "a2", "a3", "B", "a1" } }, { 4, 0, { "a2", "a3", "B", "a1" } },
            { -1, 0, { "a2", "a3", "B", "a1" } }, { 3, 0, { "a1", "a2", "a3", "B" } } };
        for (const auto& test : cases) {
            EXPECT_TRUE(store.moveChild("A", true, test.from, test.to));
            EXPECT_EQ(childIds(store.findItem("A")->node), test.ids) << test.from << " to " << test.to;
        }
        // Descending by title gives B, 3, 2, 1, since letters have higher codes than digits.
        EXPECT_TRUE(store.sortFolder("A", true, false, 0));
        EXPECT_EQ(childIds(store.findItem("A")->node), (std::vector<std::string> { "B", "a3", "a2", "a1" }));
    }

    TEST_F(BookmarkFoldersTest, ListsFoldersAndPathsOutsideSmartFolders)
    {
        auto& store = user().bookmarks();
        auto list = store.folderList(std::nullopt);
        ASSERT_EQ(list.size(), 3u);
        EXPECT_EQ(list[0].id, "0");
        EXPECT_EQ(list[2].id, "B");
        // The root, A and B are listed; B is two levels below the root, hence depth 2.
        EXPECT_EQ(list[2].depth, 2);
        // Leaving out a folder leaves out its subfolders too: without A, B goes as well and the
        // root remains. Leaving out the root would empty the list, so a single entry without an id
        // takes its place.
        EXPECT_EQ(store.folderList(std::vector<std::string> { "A" }).size(), 1u);
        auto none = store.folderList(std::vector<std::string> { "0" });
        ASSERT_EQ(none.size(), 1u);
        EXPECT_EQ(none[0].title, localizedString("Bookmarks"));
        EXPECT_FALSE(none[0].id);

        const auto& root = *store.items().front().dictionary();
        std::vector<platform::Dictionary> path;
        // The path starts below the root and includes the node sought: A, then B.
        EXPECT_TRUE(Bookmarks::nodePath(root, "B", path));
        ASSERT_EQ(path.size(), 2u);
        EXPECT_EQ(path[0].at("id").stringValue(), "A");
        path.clear();
        EXPECT_FALSE(Bookmarks::nodePath(root, "C", path));
        // Looking for the starting node itself succeeds with an empty path, so it is the returned
        // value that tells whether a node was found.
        EXPECT_TRUE(Bookmarks::nodePath(root, "0", path));
        EXPECT_TRUE(path.empty());
    }

} // namespace

} // namespace vu::test
