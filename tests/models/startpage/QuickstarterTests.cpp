/*
 * Checks the store behind the start page: how addresses become keys, how its file is loaded,
 * converted and saved, and how tiles and groups are added, moved, changed and removed. Most tests
 * fill the store with storeWith, make calls by index or id, and compare the ids that are left.
 * Indexes that name nothing must leave everything as it was. Pictures lie beside the store's file
 * under the tile's id, so the tests also look at which files stay. Saving waits for a timer unless
 * a flush comes first.
 */
#include "QuickstarterTestSupport.h"

#include "foundation/storage/PropertyList.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/URL.h"

namespace vu::test {

namespace {

    // Dereferences the result unchecked, so it is only for text that parses as an address.
    platform::URL url(std::string_view text) { return *platform::URL::create(text); }

} // namespace

TEST(QuickstarterKey, FoldsSchemeCaseAndLeadingHostLabel)
{
    struct Case {
        std::string_view address;
        std::string_view key;
    };
    for (auto [address, key] : std::vector<Case> {
             { "http://example.org/a", "example.org/a" },
             { "HTTPS://WWW.Example.org/A?q#f", "example.org/a?q#f" },
             { "https://m.example.org/", "example.org/" },
             { "http://www.m.example.org", "m.example.org" },
             { "https://example.org/a/", "example.org/a/" },
             { "ftp://www.example.org/", "ftp://www.example.org/" },
             { "about:Blank", "about:blank" },
             { "", "" },
             { "http", "" },
             { "https:", "" },
         })
        EXPECT_EQ(Quickstarter::keyForURL(address), key) << address;
}

class QuickstarterStoreTest : public QuickstarterTest { };

TEST_F(QuickstarterStoreTest, KeepsItsFileBesideThePicturesInItsOwnFolderAndShipsADefaultGroup)
{
    // No file was written beforehand, so this is the first start of a new user.
    auto& start = store();
    EXPECT_EQ(start.quickstarterFolder(), folder());
    EXPECT_EQ(start.storageFile(), folder() / "quickstarterBookmarks.plist");
    ASSERT_TRUE(start.indexOfGroup("unsorted"));
    EXPECT_FALSE(tileIds(start, *start.indexOfGroup("unsorted")).empty()) << "the factory start page has tiles";
    EXPECT_TRUE(std::filesystem::exists(folder() / "quickstarterBookmarks.plist")) << "the factory page is saved at once";
}

TEST_F(QuickstarterStoreTest, LoadingAddsTheDefaultGroupLastOnlyWhenItIsMissing)
{
    std::filesystem::create_directories(folder());
    // An ASSERT inside the lambda ends only the lambda; the test itself would go on to the
    // comparisons below.
    auto write = [&](std::vector<platform::Dictionary> groups) {
        auto data = platform::serializePropertyList(platform::Value(platform::Array(groups.begin(), groups.end())), platform::PropertyListFormat::Binary);
        ASSERT_TRUE(platform::writeFileAtomically(folder() / "quickstarterBookmarks.plist", *data));
    };
    // The file has no default group, so one is added after A. In the second file it is present and
    // stays in front.
    write({ group("A", { tile("1", "https://a.org/") }) });
    EXPECT_EQ(groupIds(store()), (std::vector<std::string> { "A", "unsorted" }));

    // Drops the loaded store along with its user, so that the next call to store() reads the
    // second file.
    m_users.clear();
    write({ group("unsorted", {}), group("A", {}) });
    EXPECT_EQ(groupIds(store()), (std::vector<std::string> { "unsorted", "A" }));
}

TEST_F(QuickstarterStoreTest, ConvertsTheLegacyFileOnceWithKeysAndDeletesIt)
{
    std::filesystem::create_directories(folder());
    // A tile as the old file kept it, without a key. The conversion has to add "example.org/",
    // since pages are looked up by their keys.
    platform::Dictionary old { { "id", platform::Value("5") }, { "url", platform::Value("https://www.Example.org/") } };
    // Two shapes the conversion must pass over: a group whose tile list is a text, and one that
    // has no list at all.
    auto odd = with(group("B", {}, "Odd"), "childs", platform::Value("no list"));
    platform::Dictionary bare { { "gid", platform::Value("C") } };
    auto data = platform::serializePropertyList(
        platform::Value(platform::Array { platform::Value(group("unsorted", { old })), platform::Value(odd), platform::Value(bare) }),
        platform::PropertyListFormat::Binary);
    ASSERT_TRUE(platform::writeFileAtomically(folder() / "quickstarter.plist", *data));

    auto& start = store();
    EXPECT_EQ(recordText(*(*tilesOf(*start.groupAt(0)))[0].dictionary(), "key"), "example.org/");
    EXPECT_EQ(*start.groupAt(1), odd) << "a group without a tile list stays as it was";
    EXPECT_EQ(*start.groupAt(2), bare);
    EXPECT_FALSE(std::filesystem::exists(folder() / "quickstarter.plist"));
    EXPECT_TRUE(std::filesystem::exists(folder() / "quickstarterBookmarks.plist"));
}

TEST_F(QuickstarterStoreTest, AddsAPageOnceWhateverItsSchemeCaseOrLeadingLabel)
{
    // The page is in group 0 and the attempts go to group 1, so the search for duplicates has to
    // cover all the groups. All three addresses have the key "example.org/page".
    auto& start = storeWith({ group("unsorted", { tile("1", "https://www.example.org/page") }), group("B", {}) });
    for (auto address : { "http://example.org/page", "HTTPS://EXAMPLE.ORG/page", "https://m.example.org/page" }) {
        start.addPage(url(address), std::nullopt, 0, true, 1, false);
        EXPECT_TRUE(tileIds(start, 1).empty()) << address;
    }
    start.addPage(url("https://example.org/page/"), std::nullopt, 0, true, 1, false);
    // Has to hold before the first tile is taken out below.
    ASSERT_EQ(tileIds(start, 1).size(), 1u) << "a trailing slash is another page";
    auto added = *(*tilesOf(*start.groupAt(1)))[0].dictionary();
    EXPECT_EQ(recordText(added, "title"), "example.org") << "without a title the host";
    EXPECT_EQ(recordText(added, "key"), "example.org/page/");
    EXPECT_FALSE(platform::find(added, "modified")) << "no picture before the page loads";
}

// A site named without a path (a link another program handed over) is its root page, which the
// engine shows with the slash: the tile is found for the page the tab shows, whichever way either
// was written; a path of its own stays another page.
TEST_F(QuickstarterStoreTest, ASiteNamedWithoutAPathIsFoundAsItsRootPage)
{
    struct Case {
        std::string_view stored, visited;
        bool found;
    };
    for (auto [stored, visited, found] : std::vector<Case> {
             { "http://127.0.0.1:8001", "http://127.0.0.1:8001/", true },
             { "https://www.example.org/", "https://example.org", true },
             { "http://example.org?q=1", "http://example.org/?q=1", true },
             { "http://example.org#top", "http://example.org/#top", true },
             { "http://example.org", "http://example.org/a", false },
             { "http://example.org/a", "http://example.org/a/", false },
             { "http://example.org?q=1", "http://example.org/", false },
         }) {
        auto& start = storeWith({ group("unsorted", { tile("1", std::string(stored)) }) });
        EXPECT_EQ(start.findTile(visited).has_value(), found) << stored << " " << visited;
    }
}

TEST_F(QuickstarterStoreTest, AddsAtAPositionOrTheEndOfTheDefaultGroupAndNothingPastTheLastGroup)
{
    auto& start = storeWith({ group("A", { tile("1", "https://a.org/"), tile("2", "https://b.org/") }),
        group("unsorted", { tile("3", "https://c.org/") }) });
    start.flush();
    // Position 1 in group 0, so D lands between the two tiles. When the fourth argument is true,
    // as in the calls further down, the position is ignored and the tile goes to the end.
    start.addPage(url("https://d.org/"), "D", 1, false, 0, false);
    EXPECT_EQ(recordText(*(*tilesOf(*start.groupAt(0)))[1].dictionary(), "title"), "D");
    start.addPage(url("https://g.org/"), "G", 0, false, 0, false);
    EXPECT_EQ(recordText(*(*tilesOf(*start.groupAt(0)))[0].dictionary(), "title"), "G") << "a link dropped at the top comes first";
    // The last argument sends the tile to the default group, here group 1, although the group
    // index says 0.
    start.addPage(url("https://e.org/"), "", 0, true, 0, true);
    EXPECT_EQ(recordText(*(*tilesOf(*start.groupAt(1))).back().dictionary(), "url"), "https://e.org/");
    EXPECT_EQ(recordText(*(*tilesOf(*start.groupAt(1))).back().dictionary(), "title"), "") << "an empty title stays";
    start.addPage(url("about:blank"), std::nullopt, 0, true, 1, false);
    EXPECT_EQ(recordText(start.findTile("about:blank")->tile, "title"), "about:blank") << "without a host the address";
    // Saves what was added so far, so that a pending save after the next call could come only from
    // that call.
    start.flush();

    // The groups have the indexes 0 and 1, so 2 is the first that names none. The page must be
    // neither stored elsewhere nor cause a save.
    start.addPage(url("https://f.org/"), "F", 0, true, 2, false);
    EXPECT_FALSE(start.findTile("https://f.org/"));
    EXPECT_FALSE(start.hasPendingSave());
}

TEST_F(QuickstarterStoreTest, NewTilesGetIdsOfTheirOwnWithinOneSecond)
{
    auto& start = storeWith({ group("unsorted", {}) });
    for (auto address : { "https://a.org/", "https://b.org/", "https://c.org/" })
        start.addPage(url(address), std::nullopt, 0, true, 0, false);
    // Ids are the clock's whole seconds, and the clock does not move here. The second and third
    // tile therefore count on to 727012801 and 727012802. Two tiles with one id would share their
    // picture files and could not be told apart when moved by id.
    auto now = static_cast<std::int64_t>(kMonday);
    EXPECT_EQ(tileIds(start, 0),
        (std::vector<std::string> { std::to_string(now), std::to_string(now + 1), std::to_string(now + 2) }));
}

TEST_F(QuickstarterStoreTest, RemovingAGroupKeepsOrDeletesItsTilesAndNeverTheDefaultGroup)
{
    auto& start = storeWith({ group("unsorted", { tile("1", "https://a.org/") }),
        group("B", { tile("2", "https://b.org/"), tile("3", "https://c.org/") }), group("C", { tile("4", "https://d.org/") }) });
    for (auto id : { "2", "3", "4" })
        writePicture(id, "jpg");

    // Index 0 is the default group; -1 and 3 lie outside the three groups. None of these calls may
    // change anything.
    start.removeGroup(0, true);
    start.removeGroup(-1, true);
    start.removeGroup(3, true);
    EXPECT_EQ(groupIds(start), (std::vector<std::string> { "unsorted", "B", "C" }));

    // With true the tiles of B join the end of the default group in their old order, and their
    // pictures stay.
    start.removeGroup(1, true);
    EXPECT_EQ(tileIds(start, 0), (std::vector<std::string> { "1", "2", "3" }));
    EXPECT_TRUE(hasFile("2.jpg"));
    // C has moved up to index 1 after B was removed. With false its tile goes too, and the picture
    // with it.
    start.removeGroup(1, false);
    EXPECT_EQ(groupIds(start), (std::vector<std::string> { "unsorted" }));
    EXPECT_FALSE(hasFile("4.jpg"));

    // setItems adds no default group, unlike loading from the file, so this store really has none.
    auto& without = storeWith({ group("A", {}), group("B", {}) });
    without.removeGroup(0, false);
    EXPECT_EQ(groupIds(without), (std::vector<std::string> { "A", "B" })) << "without a default group the first stands in";
}

TEST_F(QuickstarterStoreTest, RemovingATileTakesItsPicturesAndIgnoresIndexesThatNameNothing)
{
    auto& start = storeWith({ group("unsorted", { tile("1", "https://a.org/"), tile("2", "https://b.org/") }) });
    writePicture("1", "jpg");
    writePicture("1", "fav");
    // Two tiles in one group: 2 is just past the last tile and 1 just past the last group.
    for (auto [tileIndex, groupIndex] : std::vector<std::pair<int, int>> { { 2, 0 }, { -1, 0 }, { 0, 1 }, { 0, -1 } })
        start.removeTile(tileIndex, groupIndex);
    EXPECT_EQ(tileIds(start, 0), (std::vector<std::string> { "1", "2" }));
    // After this call tile 2 has moved up to index 0, so the same arguments remove it next.
    start.removeTile(0, 0);
    EXPECT_EQ(tileIds(start, 0), (std::vector<std::string> { "2" }));
    EXPECT_FALSE(hasFile("1.jpg"));
    EXPECT_FALSE(hasFile("1.fav"));
    start.removeTile(0, 0);
    EXPECT_TRUE(tileIds(start, 0).empty()) << "a tile without pictures goes quietly";
}

TEST_F(QuickstarterStoreTest, MovesTilesWithinAndBetweenGroupsAndIgnoresStaleIndexes)
{
    auto& start = storeWith({ group("unsorted", { tile("1", "https://a.org/"), tile("2", "https://b.org/"), tile("3", "https://c.org/") }),
        group("B", { tile("4", "https://d.org/") }) });
    // The arguments are tile, source group, position and target group. The position counts after
    // the tile is taken out: without 1 the list is 2, 3, and place 2 is its end. Counting before
    // the removal would give 2, 1, 3.
    start.moveTile(0, 0, 2, 0);
    EXPECT_EQ(tileIds(start, 0), (std::vector<std::string> { "2", "3", "1" }));
    // Tile "3" now has index 1 in group 0 and goes to the front of group 1.
    start.moveTile(1, 0, 0, 1);
    EXPECT_EQ(tileIds(start, 0), (std::vector<std::string> { "2", "1" }));
    EXPECT_EQ(tileIds(start, 1), (std::vector<std::string> { "3", "4" }));
    start.moveTile(0, 0, -1, 1);
    EXPECT_EQ(tileIds(start, 1), (std::vector<std::string> { "3", "4", "2" })) << "a negative position appends";

    // Group 0 holds one tile by now and there are two groups. The pairs with targets 9 and 2 name
    // a real tile but no group, so the target has to be checked before the tile is taken out, or
    // it would be lost.
    for (auto [tileIndex, from, to] : std::vector<std::tuple<int, int, int>> { { 5, 0, 1 }, { 1, 0, 1 }, { 0, 0, 9 }, { 0, 0, 2 }, { 0, -1, 1 }, { -1, 1, 0 } })
        start.moveTile(tileIndex, from, 0, to);
    EXPECT_EQ(tileIds(start, 0), (std::vector<std::string> { "1" }));
    EXPECT_EQ(tileIds(start, 1), (std::vector<std::string> { "3", "4", "2" }));

    // A move by id appends to the target group. An id that the source group does not hold changes
    // nothing.
    start.moveTileWithId("4", 1, 0);
    EXPECT_EQ(tileIds(start, 0), (std::vector<std::string> { "1", "4" }));
    start.moveTileWithId("missing", 1, 0);
    EXPECT_EQ(tileIds(start, 1), (std::vector<std::string> { "3", "2" }));
}

TEST_F(QuickstarterStoreTest, UpdatingATileReplacesItByIdAndANewAddressDropsItsPictures)
{
    auto& start = storeWith({ group("unsorted", { tile("1", "https://a.org/", "A") }) });
    writePicture("1", "jpg");
    // The address is the same, so the picture still fits and is kept.
    start.updateTile(with(tile("1", "https://a.org/", "A"), "title", platform::Value("Renamed")), 0, true);
    EXPECT_EQ(recordText(start.findTile("https://a.org/")->tile, "title"), "Renamed");
    EXPECT_TRUE(hasFile("1.jpg"));

    // The record still carries the old key "a.org/". The store must make a new one from the new
    // address, or the tile would be found under the page it has left. The picture shows the old
    // page and is deleted.
    auto moved = tile("1", "https://a.org/", "A");
    moved.insert_or_assign("url", platform::Value("https://www.New.org/"));
    start.updateTile(moved, 0, true);
    EXPECT_FALSE(hasFile("1.jpg"));
    ASSERT_TRUE(start.findTile("https://new.org/"));
    EXPECT_EQ(recordText(start.findTile("https://new.org/")->tile, "key"), "new.org/");

    // Neither call may add a tile: no tile has the id 9, and there is no group 3.
    start.updateTile(tile("9", "https://x.org/"), 0, true);
    start.updateTile(tile("1", "https://x.org/"), 3, true);
    EXPECT_FALSE(start.findTile("https://x.org/"));
}

TEST_F(QuickstarterStoreTest, SyncsWithICloudOnlyWhenTheUserHasICloudOn)
{
    auto& start = store();
    // The choice is written to the settings even while iCloud is off. It reads back as off until
    // iCloud is turned on, and then takes effect without being set again.
    start.setICloudSyncMode(iCloudSyncModeType::merge);
    EXPECT_EQ(user().settings().valueForKey("iCloudSyncQuickstarter"), platform::Value(static_cast<int>(iCloudSyncModeType::merge)));
    EXPECT_EQ(start.iCloudSyncMode(), iCloudSyncModeType::off) << "iCloud is off";
    user().settings().setValue(platform::Value(true), "iCloudEnabled");
    EXPECT_EQ(start.iCloudSyncMode(), iCloudSyncModeType::merge);
    EXPECT_EQ(start.iCloudFileName(), "Quickstarter.plist");
}

TEST_F(QuickstarterStoreTest, ListsEveryTileForTheWatchHiddenGroupsIncluded)
{
    auto hidden = with(group("A", { tile("1", "https://a.org/", "A") }), "filters",
        platform::Value(platform::Dictionary { { "rules", platform::Value(platform::Array { platform::Value(platform::Dictionary { { "type", platform::Value(9) } }) }) } }));
    // A tile with neither address nor title still takes its place in the list, as an empty
    // dictionary, so that the entries stay in step with the tiles.
    platform::Dictionary bare { { "id", platform::Value("2") } };
    auto& start = storeWith({ hidden, group("unsorted", { bare, tile("3", "https://c.org/", "C") }) });
    auto list = start.watchItems();
    // Guards the three lookups by index that follow.
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0]["url"].stringValue(), "https://a.org/");
    EXPECT_TRUE(list[1].dictionary()->empty());
    EXPECT_EQ(list[2]["title"].stringValue(), "C");
}

// The app flushes every store when it quits: a tile added a moment before, whose save still
// waits for its timer, is in the file all the same.
TEST_F(QuickstarterStoreTest, ATileAddedJustBeforeQuitIsInTheFile)
{
    auto& start = store();
    start.addPage(url("https://last-moment.example/"), "Last", 0, true, 0, true);
    ASSERT_TRUE(start.findTile("https://last-moment.example/"));
    ASSERT_TRUE(start.hasPendingSave()) << "the tile waits for its save timer";
    auto file = start.storageFile();
    ASSERT_TRUE(file);
    // Shows that the file is behind the store at this point; otherwise the comparison after the
    // flush would prove nothing.
    ASSERT_NE(vu::PropertyList::read(*file), platform::Value(start.items()));

    // The clock is not advanced in this test, so the file can catch up only through this call.
    user().flushStores();

    EXPECT_EQ(vu::PropertyList::read(*file), platform::Value(start.items()));
    EXPECT_FALSE(start.hasPendingSave());
}

} // namespace vu::test
