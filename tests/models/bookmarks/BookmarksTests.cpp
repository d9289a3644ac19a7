/*
 * Checks the store that keeps a user's bookmark tree: how it is first made, migrated, repaired,
 * searched, edited, saved and announced. Nodes are property list dictionaries with their children
 * under "childs", and the tree hangs from one root with the id "0". Most tests replace the factory
 * tree with a small known one, edit it through the store and read it back by id, as the fixture's
 * helpers ask the store anew at each call. Delays of saves and notices are measured by advancing a
 * manual clock, and reads on a worker by holding the worker threads.
 */
#include "BookmarksTestSupport.h"

#include "models/bookmarks/BookmarkItems.h"
#include "models/bookmarks/Bookmarks.h"
#include "foundation/storage/PropertyList.h"
#include "platform/foundation/PropertyList.h"
#include "ui/controls/FavoriteBookmarks.h"
#include "support/BusyWorkers.h"
#include "support/TemporaryFolder.h"

#include <fmt/format.h>

namespace vu::test {

namespace {

    using platform::Value;

    // Gives the tests the store of the fixture's user and short ways into its tree. The helpers
    // check nothing: root() needs a tree with at least one item, and node() an id that the store
    // can find.
    class BookmarksStoreTest : public BookmarksTest {
    protected:
        Bookmarks& bookmarks() { return user().bookmarks(); }
        // Work > (Projects > Deep), News, a separator and Bar (the favourites).
        void installTree()
        {
            // The order of the root's children matters to the tests that pass positions: W is 0, n
            // is 1, the separator is 2 and F is 3. Inside W, w1 is 0 and P is 1.
            auto root = folder("0", "Bookmarks",
                { folder("W", "Work",
                      { bookmark("w1", "Wiki", "https://wiki.example/"),
                          folder("P", "Projects", { folder("D", "Deep", {}) }) }),
                    bookmark("n", "News", "https://news.example/"), separator("s"),
                    with(folder("F", "Bar", { bookmark("f1", "Mail", "https://mail.example/") }), "favorites", true) });
            bookmarks().setItems({ Value(std::move(root)) });
        }
        // Returns a reference into the store's own tree, so it shows later edits. A test that
        // wants to compare the tree before and after an edit has to copy it first.
        const platform::Dictionary& root() { return *bookmarks().items().front().dictionary(); }
        // Returns a copy of the node, which a test can change and hand back to the store as the
        // new version without touching the tree meanwhile.
        platform::Dictionary node(std::string id) { return bookmarks().findItem(id)->node; }
    };

    TEST_F(BookmarksStoreTest, ANewUserGetsTheFactoryTreeSavedAtOnce)
    {
        auto& store = bookmarks();
        ASSERT_EQ(store.count(), 1);
        EXPECT_EQ(root().at("id").stringValue(), "0");
        EXPECT_FALSE(childIds(root()).empty());
        // Neither a flush nor a step of the clock comes before this read, so the factory tree must
        // have been written by the load itself and not by the delayed save that follows an edit.
        auto stored = PropertyList::read(userFile(Bookmarks::kStorageFileName));
        ASSERT_TRUE(stored && stored->array());
        EXPECT_EQ((*stored)[0]["id"].stringValue(), "0");
    }

    TEST_F(BookmarksStoreTest, MigratesTheLegacyFileOnceAndKeepsAnUnreadableOne)
    {
        // One shape of legacy file and whether the store should take it in. The name also serves
        // as the name of the user the case runs for.
        struct Case {
            std::string name;
            Value legacy;
            bool migrates;
        };
        // The first entry has an empty id and the second has no id key at all. Migration has to
        // give a new id in both cases.
        platform::Array list { Value(bookmark("", "A", "https://a.example/")),
            Value(platform::Dictionary { { "title", Value("B") }, { "url", Value("https://b.example/") } }) };
        std::vector<Case> cases {
            { "dictionary", Value(platform::Dictionary { { "childs", Value(list) } }), true },
            { "array", Value(list), true },
            { "text", Value("not bookmarks"), false },
        };
        for (auto& test : cases) {
            SCOPED_TRACE(test.name);
            // Each case needs its own user, because the legacy file is looked at when a user's
            // store first loads. For the same reason the file is written before the store is asked
            // for.
            auto& owner = makeUser(test.name);
            auto legacyFile = *owner.folder() / Bookmarks::kLegacyFileName;
            ASSERT_TRUE(platform::writePropertyListFile(legacyFile, test.legacy));
            auto& store = owner.bookmarks();
            const auto& tree = *store.items().front().dictionary();
            // The root "0" is there in the refused case too: a legacy file that cannot be used
            // still leaves the user with a tree.
            EXPECT_EQ(tree.at("id").stringValue(), "0");
            if (test.migrates) {
                EXPECT_EQ(tree.at("title").stringValue(), "Bookmarks");
                ASSERT_EQ(childIds(tree).size(), 2u);
                // A generated id is 36 characters long, so the length tells it from the empty or
                // absent id the entry came with.
                for (const auto& id : childIds(tree))
                    EXPECT_EQ(id.size(), 36u) << "every migrated node has an id";
                EXPECT_FALSE(std::filesystem::exists(legacyFile));
            } else {
                EXPECT_TRUE(std::filesystem::exists(legacyFile)) << "a file that is no bookmark list stays";
            }
        }
    }

    TEST_F(BookmarksStoreTest, RepairsIdsOnLoad)
    {
        // The "rules" key is what makes a folder a smart one. Its child uses the id "A" again on
        // purpose, to show that the repair does not go into such folders.
        auto smart = with(folder("S", "Smart", { folder("A", "copy of A", {}) }), "rules", platform::Dictionary {});
        platform::Array nodes { Value(folder("A", "First", {})),
            Value(folder("A", "Second", { bookmark("b", "x", "u"), bookmark("b", "y", "u") })),
            Value(bookmark("", "Empty id", "u")), Value(with(folder("", "No id", {}), "x", 1)), Value(smart) };
        // Works on the array in place and in tree order, so the first folder with an id keeps it.
        // Here "First" stays "A", and "Second" is the one that changes.
        Bookmarks::ensureUniqueIds(nodes);
        EXPECT_EQ(nodes[0]["id"].stringValue(), "A");
        EXPECT_NE(nodes[1]["id"].stringValue(), "A") << "the later folder of a shared id gets a new one";
        EXPECT_EQ(nodes[1]["childs"][0]["id"].stringValue(), "b");
        EXPECT_EQ(nodes[1]["childs"][1]["id"].stringValue(), "b") << "bookmarks may share an id";
        EXPECT_EQ(nodes[2]["id"].stringValue().size(), 36u);
        EXPECT_EQ(nodes[3]["id"].stringValue().size(), 36u);
        EXPECT_EQ(nodes[4]["childs"][0]["id"].stringValue(), "A") << "a smart folder's copies are left alone";
    }

    TEST_F(BookmarksStoreTest, FindsNodesOutsideSmartFoldersOnly)
    {
        installTree();
        // The copy has the id of the real News node and is put at position 0, ahead of it. A
        // search that went into smart folders would meet the stale copy first.
        auto smart = with(folder("S", "Smart", { bookmark("n", "stale copy", "https://news.example/") }), "rules",
            platform::Dictionary {});
        ASSERT_TRUE(bookmarks().insertItem(std::nullopt, false, 0, smart));
        auto found = bookmarks().findItem("n");
        ASSERT_TRUE(found);
        EXPECT_EQ(found->node.at("title").stringValue(), "News") << "the smart folder's copy is not the node";
        EXPECT_EQ(found->parent->at("id").stringValue(), "0");
        // The root is found like any other node, but has no parent. Callers have to test the
        // parent before they use it.
        EXPECT_FALSE(bookmarks().findItem("0")->parent);
        EXPECT_FALSE(bookmarks().findItem("missing"));

        // With the smart folder added the root has five children, at positions 0 to 4, so -1 and 5
        // are the nearest positions outside.
        for (int index : { -1, 5 })
            EXPECT_FALSE(bookmarks().childAt(index, std::nullopt)) << index;
        EXPECT_EQ(bookmarks().childAt(1, "W")->at("id").stringValue(), "P");
        EXPECT_FALSE(bookmarks().childAt(0, "nothing"));
    }

    TEST_F(BookmarksStoreTest, AddingStampsTheNodeAndRemembersTheFolder)
    {
        installTree();
        auto& store = bookmarks();
        // The node comes with an empty id and the date 5.0. Adding gives it a new id and
        // overwrites the date with the current time, so what the caller must go on with is the
        // returned node, not the one it passed.
        auto stored = store.addItems(with(bookmark("", "New", "https://new.example/"), "date", 5.0), "P", 0, true);
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->at("id").stringValue().size(), 36u);
        EXPECT_EQ(stored->at("date").realValue(), now());
        EXPECT_EQ(childIds(node("P")).front(), stored->at("id").stringValue());
        EXPECT_EQ(store.defaultFolder(), "P");

        // No folder means the root and no position means the end. An id that is not empty is kept,
        // here "x". Adding to the root also clears the remembered folder, in the settings as well.
        store.addItems(bookmark("x", "Top", "https://top.example/"), std::nullopt, std::nullopt, true);
        EXPECT_EQ(childIds(root()).back(), "x");
        EXPECT_FALSE(store.defaultFolder());
        EXPECT_TRUE(user().settings().valueForKey("defaultBookmarksFolder").isNull());

        // A folder that is gone takes nothing and leaves the default folder as it was.
        store.addItems(bookmark("y", "Lost", "https://lost.example/"), "D", std::nullopt, true);
        EXPECT_FALSE(store.addItems(bookmark("z", "Lost", "https://lost.example/"), "gone", std::nullopt, true));
        EXPECT_FALSE(store.findItem("z"));
        EXPECT_EQ(store.defaultFolder(), "D");
        // The add into D above made D the default folder. Removing D has to clear that memory, or
        // the next bookmark would be meant for a folder that no longer exists.
        store.removeItem(node("D"), "P");
        EXPECT_FALSE(store.defaultFolder()) << "the default folder was deleted";

        // The title comes out as the host alone, without the scheme or the path /page.
        auto byURL = store.addBookmarkForURL(*platform::URL::create("https://host.example/page"), std::nullopt, "W");
        EXPECT_EQ(byURL->at("title").stringValue(), "host.example");

        for (int outside : { -1, 99 }) {
            auto id = fmt::format("out{}", outside);
            store.addItems(bookmark(id, "Outside", "https://outside.example/"), "W", outside, true);
            EXPECT_EQ(childIds(node("W")).back(), id) << "a position outside the folder appends";
        }
    }

    TEST_F(BookmarksStoreTest, MovesKeepTheNodeAndNeverPutAFolderIntoItself)
    {
        installTree();
        auto& store = bookmarks();
        // The odd date shows that a move keeps the node as it is. Adding would have stamped it
        // with the current time instead of leaving 42.
        auto wiki = with(node("w1"), "date", 42.0);
        ASSERT_TRUE(store.replaceInFolder("W", false, "w1", wiki).isDone);
        EXPECT_TRUE(store.updateItem(wiki, "W", "F"));
        EXPECT_EQ(childIds(node("F")), (std::vector<std::string> { "f1", "w1" }));
        EXPECT_EQ(node("w1").at("date").realValue(), 42.0);
        EXPECT_EQ(childIds(node("W")), (std::vector<std::string> { "P" }));

        struct Case {
            std::string target;
            std::string why;
        };
        // D lies below W by way of P, so moving W there would cut the whole branch off from the
        // root. A refused move must also not have taken W out of its old place, which the
        // comparison of the whole tree shows.
        for (auto& test :
            std::vector<Case> { { "W", "itself" }, { "D", "below itself" }, { "gone", "a missing folder" } }) {
            // The auto makes a copy here although root() returns a reference. Without the copy the
            // comparison below would hold the tree against itself and could not fail.
            auto before = root();
            EXPECT_FALSE(store.updateItem(node("W"), "0", test.target)) << test.why;
            EXPECT_EQ(root(), before) << test.why;
        }

        auto renamed = with(node("n"), "title", "Daily");
        // With neither an old nor a new folder given, the node is found by its id and replaced
        // where it stands. News keeps position 1 among the root's children.
        EXPECT_TRUE(store.updateItem(renamed, std::nullopt, std::nullopt));
        EXPECT_EQ(node("n").at("title").stringValue(), "Daily");
        EXPECT_EQ(childIds(root())[1], "n");
    }

    TEST_F(BookmarksStoreTest, EditsFindTheirFolderAfterFoldersMoved)
    {
        installTree();
        auto& store = bookmarks();
        // Adds a bookmark to a folder named by id and then looks the bookmark up again, checking
        // which folder it really landed in. A position of the folder remembered from before the
        // last edit would put it in the wrong place or nowhere.
        auto addInto = [&](std::string folderId, std::string id) {
            EXPECT_TRUE(store.addItems(bookmark(id, id, "https://x.example/"), folderId, std::nullopt, false)) << id;
            auto found = store.findItem(id);
            // The checks run from left to right, so the parent is read only once the node and its
            // parent are known to be there.
            EXPECT_TRUE(found && found->parent && found->parent->at("id").stringValue() == folderId) << id;
        };
        addInto("D", "first");
        // Each edit from here on changes the way from the root to D: W leaves position 0, N pushes
        // it along, the sort reorders the root, N goes again, and finally P takes D with it from W
        // to F.
        store.moveChild(std::nullopt, false, 0, 3);
        addInto("D", "after a move");
        store.insertItem(std::nullopt, false, 0, folder("N", "New", {}));
        addInto("D", "after an insert before it");
        store.sortFolder(std::nullopt, false, false, 0);
        addInto("P", "after a sort");
        store.removeItem(store.findItem("N")->node, "0");
        addInto("D", "after a removal");
        store.updateItem(store.findItem("P")->node, "W", "F");
        addInto("D", "after its parent moved");
        EXPECT_EQ(store.findItem("D")->parent->at("id").stringValue(), "P");
        EXPECT_EQ(store.findItem("P")->parent->at("id").stringValue(), "F");
    }

    TEST_F(BookmarksStoreTest, AnEditAsksForOneSaveAndABackupWhenTheUserKeepsThem)
    {
        installTree();
        auto& store = bookmarks();
        // Writes what installing the tree left to save, so the pending save seen below comes from
        // the two adds alone.
        store.flush();
        user().settings().setValue(Value(true), "keepBookmarkBackups");
        store.addItems(bookmark("a", "A", "https://a.example/"), "W", std::nullopt, true);
        store.addItems(bookmark("b", "B", "https://b.example/"), "W", std::nullopt, true);
        EXPECT_TRUE(store.hasPendingSave());
        // The two steps stand on either side of the delay: after 1.9 seconds the save is still
        // waiting, after 2.1 seconds it is done.
        advance(1.9);
        EXPECT_TRUE(store.hasPendingSave());
        advance(0.2);
        EXPECT_FALSE(store.hasPendingSave());
        // Two edits led to one save, and so to one backup. A second backup file would mean that
        // each edit had been saved for itself.
        EXPECT_TRUE(std::filesystem::exists(*store.userBackupFile(1)));
        EXPECT_FALSE(std::filesystem::exists(*store.userBackupFile(2)));
        auto saved = PropertyList::read(*store.storageFile());
        // The count is of the root's own children, W, n, s and F. The two new bookmarks went into
        // W and do not change it.
        EXPECT_EQ(childIds(*(*saved)[0].dictionary()).size(), 4u);
    }

    TEST_F(BookmarksStoreTest, TheFavouritesFolderIsTheFirstFlaggedOneElseTheRoot)
    {
        installTree();
        auto& store = bookmarks();
        // The smart folder holds a flagged copy and goes in at position 0, so a search by tree
        // order that did not skip smart folders would return X.
        auto smart = with(folder("S", "Smart", { with(folder("X", "Copy", {}), "favorites", true) }), "rules",
            platform::Dictionary {});
        ASSERT_TRUE(store.insertItem(std::nullopt, false, 0, smart));
        EXPECT_EQ(store.favoritesFolder()->at("id").stringValue(), "F") << "smart folders are passed over";

        auto flagged = with(node("W"), "favorites", true);
        store.replaceInFolder("0", false, "W", flagged);
        // Replacing W only leaves two flagged folders behind. This call makes W the single one by
        // removing the key from F; the key is gone, not set to false, which is why the tests ask
        // for contains.
        store.setFavoritesFolder(flagged);
        EXPECT_FALSE(node("F").contains("favorites"));
        EXPECT_EQ(store.favoritesFolder()->at("id").stringValue(), "W");

        store.replaceInFolder("0", false, "F", with(node("F"), "favorites", true));
        // Now W and F are both flagged and no folder is named. The call settles it by tree order:
        // W comes before F, so F loses its flag.
        store.setFavoritesFolder(std::nullopt);
        EXPECT_TRUE(node("W").contains("favorites")) << "the first flagged folder in tree order stays";
        EXPECT_FALSE(node("F").contains("favorites"));

        auto unflagged = node("W");
        unflagged.erase("favorites");
        store.replaceInFolder("0", false, "W", unflagged);
        // The folder passed in has no flag and no other has one either, so the root itself gets
        // the flag and becomes the favourites folder.
        store.setFavoritesFolder(unflagged);
        EXPECT_EQ(store.favoritesFolder()->at("id").stringValue(), "0");
        EXPECT_TRUE(root().contains("favorites"));

        // B lies one level deeper than C but is reached earlier when A is walked with its
        // children. A search level by level would wrongly give C.
        bookmarks().setItems({ Value(folder("0", "Bookmarks",
            { folder("A", "A", { with(folder("B", "B", {}), "favorites", true) }),
                with(folder("C", "C", {}), "favorites", true) })) });
        // Replacing the items does not go through a folder edit, so the store is told that some
        // folder changed before it is asked for the favourites again.
        store.noteFolderChanged(std::nullopt);
        EXPECT_EQ(store.favoritesFolder()->at("id").stringValue(), "B") << "the first in tree order, however deep";

        bookmarks().setItems({ Value(folder("0", "Bookmarks", { folder("A", "A", {}) })) });
        store.noteFolderChanged(std::nullopt);
        EXPECT_EQ(store.favoritesFolder()->at("id").stringValue(), "0") << "no folder flagged: the root";
        store.setItems({});
        store.noteFolderChanged(std::nullopt);
        EXPECT_FALSE(store.favoritesFolder());
    }

    // Long bookmarks are read on a worker at their first use (the favourites bar asks at the start):
    // the bar does not wait for them, and hears "favoritesHaveChanged" once they are in.
    TEST_F(BookmarksStoreTest, TheFavouritesOfBookmarksStillReadAreAnnouncedOnceTheyAreIn)
    {
        // Only the size of the list matters: it has to bring the file over the limit from which
        // reading goes to a worker. The favourites folder comes last, after all 4000 bookmarks.
        std::vector<platform::Dictionary> many;
        for (int index = 0; index < 4000; ++index)
            many.emplace_back(bookmark(fmt::format("b{}", index), fmt::format("Bookmark {}", index), fmt::format("https://b{}.example/", index)));
        many.emplace_back(with(folder("F", "Bar", { bookmark("f1", "Mail", "https://mail.example/") }), "favorites", true));
        // The file has to be in place before bookmarks() is called for the first time in this
        // test, as that first use starts the read.
        auto file = userFile(Bookmarks::kStorageFileName);
        std::filesystem::create_directories(file.parent_path());
        ASSERT_TRUE(platform::writePropertyListFile(file, Value(platform::Array { Value(folder("0", "Bookmarks", std::move(many))) })));
        ASSERT_GE(std::filesystem::file_size(file), ItemsCollection::kWorkerLoadSize);

        PostedNotices notices(Bookmarks::kFavoritesHaveChanged);
        // Holds the worker threads, so the read cannot finish before release() and the state in
        // between can be looked at.
        BusyWorkers workers;
        auto& favorites = bookmarks().favoriteBookmarks();
        EXPECT_FALSE(favorites.favoritesFolder());
        EXPECT_FALSE(favorites.favoritesFolder());
        EXPECT_FALSE(bookmarks().isLoaded()) << "nothing waited for them";
        // Running the main loop shows that the notice is tied to the end of the read and not
        // merely put off to the next turn of the loop.
        platform::RunLoop::main().runUntilIdle();
        EXPECT_TRUE(notices.posted.empty());
        workers.release();
        settle();
        ASSERT_EQ(notices.posted.size(), 1u) << "once, however often the bar asked";
        EXPECT_EQ(notices.posted[0].object.pointer(), &user());
        auto folder = favorites.favoritesFolder();
        ASSERT_TRUE(folder);
        EXPECT_EQ(folder->at("id").stringValue(), "F");
        EXPECT_EQ(folder->at("childs").array()->size(), 1u);
    }

    TEST_F(BookmarksStoreTest, ChangesOfTheFavouritesFolderAreAnnouncedOnceHalfASecondAfterTheFirst)
    {
        installTree();
        auto& store = bookmarks();
        PostedNotices notices(Bookmarks::kFavoritesHaveChanged);

        // One kind of change and the number of notices it should cause. The cases run in order on
        // one store, so each starts from the tree and the cache the one before left.
        struct Case {
            std::string what;
            std::function<void()> change;
            int notices;
        };
        std::vector<Case> cases {
            { "three quick edits of the favourites",
                [&] {
                    for (auto id : { "a", "b", "c" })
                        store.addItems(bookmark(id, id, "https://x.example/"), "F", std::nullopt, true);
                },
                1 },
            { "another folder with the favourites cached",
                [&] {
                    // Asking for the folder fills the cache. With the favourites known, the store
                    // can tell that W is not among them and stays silent.
                    store.favoritesFolder();
                    store.addItems(bookmark("d", "d", "https://x.example/"), "W", std::nullopt, true);
                },
                0 },
            { "the favourites with nothing cached",
                [&] {
                    // Empties the cache, which itself causes a notice. The second that follows
                    // lets that notice go out, and it is then cleared so that only the later
                    // change is counted.
                    store.noteFolderChanged(std::nullopt);
                    advance(1);
                    notices.posted.clear();
                    store.moveChild("F", true, 0, 1);
                    store.noteFolderChanged("F");
                },
                1 },
            { "some folder", [&] { store.noteFolderChanged(std::nullopt); }, 1 },
        };
        for (auto& test : cases) {
            SCOPED_TRACE(test.what);
            notices.posted.clear();
            test.change();
            // The two steps end at 0.49 and 0.51 seconds, just before and just after the notice is
            // due. Three edits at once still give one notice, since the wait runs from the first
            // of them.
            advance(0.49);
            EXPECT_TRUE(notices.posted.empty());
            advance(0.02);
            EXPECT_EQ(static_cast<int>(notices.posted.size()), test.notices);
            if (!notices.posted.empty())
                EXPECT_EQ(notices.posted.front().object.pointer(), &user());
            advance(1);
        }
    }

    TEST_F(BookmarksStoreTest, WithoutARootReadsAnswerNothingAndEditsFail)
    {
        auto& store = bookmarks();
        // An empty list leaves no root. The calls below pass no folder, which normally means the
        // root, so each of them has to cope with a root that is not there.
        store.setItems({});
        EXPECT_FALSE(store.findItem(std::nullopt));
        EXPECT_FALSE(store.addItems(bookmark("a", "A", "u"), std::nullopt, std::nullopt, true));
        EXPECT_FALSE(store.insertItem(std::nullopt, true, std::nullopt, bookmark("a", "A", "u")));
        EXPECT_FALSE(store.removeFromFolder(std::nullopt, true, "a"));
        EXPECT_FALSE(store.replaceInFolder(std::nullopt, true, "a", {}).isDone);
        EXPECT_FALSE(store.sortFolder(std::nullopt, true, true, 0));
        EXPECT_FALSE(store.moveChild(std::nullopt, true, 0, 1));
        EXPECT_TRUE(store.collectBookmarks(2).empty());
    }

} // namespace

} // namespace vu::test
