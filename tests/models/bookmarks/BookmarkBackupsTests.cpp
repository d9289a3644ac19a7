/*
 * Checks how a user's bookmark tree is backed up, restored and combined with a copy from the
 * cloud. The helpers write property lists straight into the backup files, so a test chooses which
 * slots are filled and with what, and Bookmarks then has to list, restore or refuse them. The
 * cloud tests build on the same fixture and hand over a tree turned into a bookmark file. Results
 * are read back through items(), whose first element is the root folder.
 */
#include "BookmarksTestSupport.h"

#include "models/bookmarks/BookmarkItems.h"
#include "models/bookmarks/Bookmarks.h"
#include "models/bookmarks/NetscapeBookmarkFile.h"
#include "foundation/storage/PropertyList.h"
#include "platform/foundation/PropertyList.h"

namespace vu::test {

namespace {

    using platform::Value;

    // Backups are written by slot number but restored by index in the list of dates, where empty
    // slots take no place: with slots 1, 3 and 4 filled, index 1 means slot 3.
    class BookmarkBackupsTest : public BookmarksTest {
    protected:
        Bookmarks& bookmarks() { return user().bookmarks(); }
        void writeBackup(int number, std::string title)
        {
            // A backup is an array with the root folder in it; the title of the one child tells
            // the slots apart after a restore.
            auto tree = platform::Array { Value(
                folder("0", "Bookmarks", { bookmark("b", std::move(title), "https://b.example/") })) };
            // The ASSERT macros need a function that returns void, so the helpers using them hand
            // nothing back.
            ASSERT_TRUE(platform::writePropertyListFile(*bookmarks().userBackupFile(number), Value(tree)));
        }
        void writeLegacyBackup()
        {
            // The legacy layout is a bare dictionary without id or title, not an array. Both
            // folders have the id dup on purpose, to give the restore something to repair.
            platform::Dictionary legacy { { "childs",
                Value(platform::Array { Value(folder("dup", "One", {})), Value(folder("dup", "Two", {})),
                    Value(bookmark("l", "Legacy", "u")) }) } };
            ASSERT_TRUE(platform::writePropertyListFile(userFile(Bookmarks::kLegacyBackupFileName), Value(legacy)));
        }
        // Reads the title of the root's first child, so it needs a stored root whose first child
        // is a dictionary.
        std::string firstTitle()
        {
            return std::string(
                nodeText(*bookmarks().items().front().dictionary()->at("childs")[0].dictionary(), "title"));
        }
    };

    TEST_F(BookmarkBackupsTest, ListsRestoresAndDeletesTheBackups)
    {
        // Without backups there is no list at all, rather than an empty one.
        EXPECT_FALSE(bookmarks().userBackupDates());
        writeBackup(1, "first");
        writeBackup(3, "third");
        writeBackup(4, "fourth");
        writeLegacyBackup();
        auto dates = bookmarks().userBackupDates();
        ASSERT_TRUE(dates);
        // Three numbered slots plus the legacy file, which comes last.
        ASSERT_EQ(dates->size(), 4u);
        EXPECT_TRUE(dates->back().ends_with(" (V10.x)"));
        EXPECT_FALSE(dates->front().ends_with(" (V10.x)"));

        // The second entry is the third backup: a missing one shifts nothing.
        EXPECT_TRUE(bookmarks().restoreUserBackup(1));
        EXPECT_EQ(firstTitle(), "third");
        // Four entries have become five, so an index taken before a restore no longer means the
        // same backup.
        EXPECT_EQ(bookmarks().userBackupDates()->size(), 5u) << "the tree it replaced was backed up first";
        EXPECT_TRUE(bookmarks().restoreUserBackup(0));
        EXPECT_NE(firstTitle(), "third") << "the newest backup is the tree before the restore";
        // The replaced tree lands at index 0 each time, so restoring index 0 repeatedly swaps two
        // trees: third, the one before it, third again.
        EXPECT_TRUE(bookmarks().restoreUserBackup(0));
        EXPECT_EQ(firstTitle(), "third");

        // The legacy file stays last, so its index is the current size less one: the list has to
        // be asked again after the restores above.
        EXPECT_TRUE(bookmarks().restoreUserBackup(static_cast<int>(bookmarks().userBackupDates()->size()) - 1));
        const auto& root = *bookmarks().items().front().dictionary();
        // The legacy file gave its root neither id nor title; the restore fills in both.
        EXPECT_EQ(root.at("id").stringValue(), "0");
        EXPECT_EQ(root.at("title").stringValue(), "Bookmarks");
        auto ids = childIds(root);
        EXPECT_EQ(ids[0], "dup");
        EXPECT_NE(ids[1], "dup") << "repeated folder ids are repaired";
        // Restoring reads the legacy file without using it up; it goes with removeUserBackups()
        // below.
        EXPECT_TRUE(std::filesystem::exists(userFile(Bookmarks::kLegacyBackupFileName)));
        EXPECT_FALSE(bookmarks().restoreUserBackup(99));

        bookmarks().removeUserBackups();
        EXPECT_FALSE(bookmarks().userBackupDates());
        EXPECT_FALSE(std::filesystem::exists(userFile(Bookmarks::kLegacyBackupFileName)));
    }

    // A restore has to find the file usable before it touches the tree, so after each refusal the
    // current tree must still be there.
    TEST_F(BookmarkBackupsTest, AnUnreadableBackupRestoresNothing)
    {
        bookmarks().setItems({ Value(folder("0", "Bookmarks", { bookmark("k", "Kept", "u") })) });
        ASSERT_TRUE(writeFile(*bookmarks().userBackupFile(1), "not a property list"));
        ASSERT_TRUE(writeFile(userFile(Bookmarks::kLegacyBackupFileName), "neither"));
        EXPECT_FALSE(bookmarks().restoreUserBackup(0));
        EXPECT_FALSE(bookmarks().restoreUserBackup(1));
        EXPECT_EQ(firstTitle(), "Kept");

        // A property list, but no list of folders.
        ASSERT_TRUE(platform::writePropertyListFile(
            *bookmarks().userBackupFile(1), Value(platform::Dictionary { { "id", Value("0") } })));
        EXPECT_FALSE(bookmarks().restoreUserBackup(0));
        EXPECT_EQ(firstTitle(), "Kept");
    }

    // Starts each test with the folder Work, the bookmark Blog and the folder Travel under the
    // root, the order the merge is measured against.
    class BookmarkCloudCopyTest : public BookmarkBackupsTest {
    protected:
        BookmarkCloudCopyTest()
        {
            bookmarks().setItems({ Value(folder("0", "Bookmarks",
                { folder("A", "Work", { bookmark("a1", "Wiki", "https://wiki.example/") }),
                    bookmark("b", "Blog", "https://blog.example/"), folder("C", "Travel", {}) })) });
        }
        platform::Data cloudCopy(platform::Dictionary root)
        {
            auto html = bookmarkFileHTML(&root);
            return platform::Data(html.begin(), html.end());
        }
    };

    // Merging pairs folders by title, since the incoming ids differ. Work has Wiki here and Wiki
    // and New in the copy, which makes two bookmarks and not three. Local order is kept, and
    // Renamed, which has no partner, goes to the end.
    TEST_F(BookmarkCloudCopyTest, MergesTheCloudCopyFolderByFolder)
    {
        PostedNotices notices(Bookmarks::kBookmarksHaveChanged);
        auto& store = bookmarks();
        advance(4.1);
        auto same = *store.exportData();
        store.importFromICloud(same, 100, true);
        // A copy, because the next import changes the stored tree.
        auto merged = *store.items().front().dictionary();
        EXPECT_EQ(childIds(merged), (std::vector<std::string> { "A", "b", "C" }))
            << "the same bookmarks change nothing";
        EXPECT_EQ(childIds(*merged.at("childs")[0].dictionary()), (std::vector<std::string> { "a1" }));

        auto other = folder("x", "Bookmarks",
            { folder("y", "Travel", { bookmark("t", "Trains", "https://trains.example/") }),
                folder("z", "Work",
                    { bookmark("w", "Wiki", "https://wiki.example/"), bookmark("n", "New", "https://new.example/") }),
                folder("r", "Renamed", {}) });
        store.importFromICloud(cloudCopy(other), 200, true);
        const auto& root = *store.items().front().dictionary();
        auto titles = std::vector<std::string> {};
        for (const auto& child : *root.at("childs").array())
            titles.emplace_back(child["title"].stringValue());
        EXPECT_EQ(titles, (std::vector<std::string> { "Work", "Blog", "Travel", "Renamed" }));
        EXPECT_EQ(root.at("childs")[0]["childs"].size(), 2u) << "the new bookmark joins its folder";
        EXPECT_EQ(root.at("childs")[2]["childs"][0]["title"].stringValue(), "Trains");
        EXPECT_EQ(notices.posted.size(), 2u);
        // The import's second argument, 200, becomes the time of the last modification.
        EXPECT_EQ(store.lastModification(), 200);
        EXPECT_FALSE(store.hasPendingExport()) << "the imported copy is not sent back";
        EXPECT_FALSE(store.iCloudExportLock());
    }

    // With false as the last argument the import replaces the children, but the local root keeps
    // its id 0 and does not take x. The tree it replaced can be restored from index 0.
    TEST_F(BookmarkCloudCopyTest, ReplacingKeepsTheRootAndABackupAndNothingIsStoredWithoutARoot)
    {
        auto& store = bookmarks();
        store.importFromICloud(
            cloudCopy(folder("x", "Bookmarks", { bookmark("o", "Other", "https://other.example/") })), 300, false);
        EXPECT_EQ(store.items().front()["id"].stringValue(), "0");
        EXPECT_EQ(firstTitle(), "Other");
        ASSERT_TRUE(store.userBackupDates());
        EXPECT_TRUE(store.restoreUserBackup(0));
        EXPECT_EQ(firstTitle(), "Work");

        // Bytes that hold no bookmark file leave the tree alone, and the export lock is free
        // afterwards on this path too.
        auto garbage = platform::Data { 0xff, 0xfe, 0x00 };
        store.importFromICloud(garbage, 400, false);
        EXPECT_EQ(firstTitle(), "Work");
        EXPECT_FALSE(store.iCloudExportLock());

        store.setItems({});
        // Both modes need a local root to put the children under, so an empty store stays empty.
        for (bool merge : { true, false }) {
            store.importFromICloud(cloudCopy(folder("x", "Bookmarks", { bookmark("o", "Other", "u") })), 500, merge);
            EXPECT_TRUE(store.items().empty());
        }
    }

    TEST_F(BookmarkCloudCopyTest, SyncsWhenTheUserAsksForIt)
    {
        auto& store = bookmarks();
        EXPECT_EQ(store.iCloudSyncMode(), iCloudSyncModeType::off);
        store.setICloudSyncMode(iCloudSyncModeType::on);
        // The mode is stored as a number; iCloudEnabled is set as well before the mode is expected
        // to read as on.
        EXPECT_EQ(user().settings().valueForKey("iCloudSyncBookmarks"), Value(1));
        user().settings().setValue(Value(true), "iCloudEnabled");
        EXPECT_EQ(store.iCloudSyncMode(), iCloudSyncModeType::on);
        EXPECT_EQ(store.iCloudFileName(), "Bookmarks.html");
    }

} // namespace

} // namespace vu::test
