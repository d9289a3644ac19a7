/*
 * Checks how the start page is written to a property list and read back. The list is flat: group
 * records come with a "gid", and tile records name their group by "groupId". Each test fills a
 * store, exports it or imports a file built from such records, and compares groups, tiles and
 * picture files afterwards. The last argument of importData() chooses between merging (true) and
 * replacing (false).
 */
#include "QuickstarterTestSupport.h"

#include "platform/foundation/PropertyList.h"

namespace vu::test {

class QuickstarterExportTest : public QuickstarterTest {
protected:
    // A failed export or an unreadable result comes back as an empty array, so the caller's size
    // check fails before any record is indexed.
    platform::Array exported(const Quickstarter& start)
    {
        auto data = start.exportData();
        EXPECT_TRUE(data);
        auto value = data ? platform::parsePropertyList(*data) : std::unexpected(platform::Error {});
        return value && value->array() ? *value->array() : platform::Array {};
    }
    static platform::Data file(std::vector<platform::Dictionary> records)
    {
        // Keeps the records in the order given, which matters because an import arranges the
        // groups by their order in the file.
        return *platform::serializePropertyList(platform::Value(platform::Array(records.begin(), records.end())));
    }
    static platform::Dictionary groupRecord(std::string gid, std::optional<std::string> title = std::nullopt)
    {
        // The "url" of "quick" is what the export writes for a group too. Without a title the key
        // is left out entirely, so a test can tell a missing title from an empty one.
        platform::Dictionary record { { "gid", platform::Value(std::move(gid)) }, { "url", platform::Value("quick") } };
        if (title)
            record.insert_or_assign("title", platform::Value(std::move(*title)));
        return record;
    }
    static platform::Dictionary tileRecord(std::int64_t id, std::string url, std::string groupId)
    {
        // The id is an integer here, while the tiles built for the store have text ids. An import
        // has to turn one into the other.
        return { { "id", platform::Value(id) }, { "url", platform::Value(std::move(url)) }, { "groupId", platform::Value(std::move(groupId)) } };
    }
};

TEST_F(QuickstarterExportTest, WritesGroupsFirstThenTilesWithTheirGroupAndIntegerIds)
{
    auto filters = platform::Value(platform::Dictionary { { "ignore", platform::Value(true) } });
    // The ids cover a plain number, a negative one, a word, an empty text and a number followed by
    // a letter. Only "10" and "-3" can be written as integers.
    auto& start = storeWith({ with(group("A", { with(tile("10", "https://a1.org/"), "modified", platform::Value(5.0)), tile("x", "https://a2.org/") }, "Alpha"), "filters", filters),
        group("unsorted", { tile("-3", "https://u1.org/"), tile("", "https://u2.org/"), tile("12x", "https://u3.org/") }) });
    auto records = exported(start);
    // Two groups and five tiles, with both groups ahead of the first tile.
    ASSERT_EQ(records.size(), 7u);
    EXPECT_EQ(records[0]["gid"].stringValue(), "A");
    EXPECT_EQ(records[0]["url"].stringValue(), "quick");
    EXPECT_EQ(records[0]["title"].stringValue(), "Alpha");
    EXPECT_EQ(records[0]["filters"], filters);
    // Tiles get records of their own, so the group must not carry them a second time.
    EXPECT_FALSE(platform::find(*records[0].dictionary(), "childs"));
    EXPECT_EQ(records[1]["gid"].stringValue(), "unsorted");
    EXPECT_EQ(records[2]["id"].integerValue(-1), 10);
    EXPECT_EQ(records[2]["groupId"].stringValue(), "A");
    EXPECT_FALSE(platform::find(*records[2].dictionary(), "modified"));
    // The fallback -1 differs from the expected time, so an id that is missing or no integer fails
    // the check.
    EXPECT_EQ(records[3]["id"].integerValue(-1), static_cast<std::int64_t>(kMonday)) << "an id that is no number becomes now";
    EXPECT_EQ(records[4]["id"].integerValue(), -3);
    EXPECT_EQ(records[4]["groupId"].stringValue(), "unsorted");
    EXPECT_EQ(records[5]["id"].integerValue(-1), static_cast<std::int64_t>(kMonday)) << "no id";
    EXPECT_EQ(records[6]["id"].integerValue(-1), static_cast<std::int64_t>(kMonday)) << "a number with more after it";
}

TEST_F(QuickstarterExportTest, RefusesForeignNamesAndBrokenFilesWithoutChangingAnything)
{
    auto& start = storeWith({ group("unsorted", { tile("1", "https://a.org/") }) });
    auto good = file({ groupRecord("unsorted"), tileRecord(2, "https://b.org/", "unsorted") });
    auto before = start.items();
    // A well-formed property list, but its root is a dictionary where an import needs an array.
    std::string notAList = "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict/></plist>";
    platform::Data text(notAList.begin(), notAList.end());
    // Starts like a binary property list and ends before any content, so the parser itself has to
    // fail.
    platform::Data broken { 'b', 'p', 'l', 'i', 's', 't', '0', '0', 1, 2 };
    // One good group next to a plain text. The file must be refused as a whole, without group "X"
    // being taken first.
    auto mixed = *platform::serializePropertyList(platform::Value(platform::Array { platform::Value(groupRecord("X")), platform::Value("text") }));
    struct Case {
        const platform::Data* data;
        std::optional<std::string_view> name;
    };
    // The first two names each miss one half: the right ending without "quick", then "quick" with
    // the wrong ending. The mixed file goes in without a name, which is allowed, so its content
    // alone must cause the refusal.
    for (auto [data, name] : std::vector<Case> { { &good, "Bookmarks.plist" }, { &good, "quickstarter.txt" }, { nullptr, "Quickstarter.plist" },
             { &text, "Quickstarter.plist" }, { &broken, "Quickstarter.plist" }, { &mixed, std::nullopt } }) {
        EXPECT_FALSE(start.importData(data, name, true)) << name.value_or("no name");
        EXPECT_EQ(start.items(), before);
    }
    // Case does not matter, and "quick" may stand anywhere in the name.
    for (auto name : { std::optional<std::string_view>("QUICKSTARTER.PLIST"), std::optional<std::string_view>("my-quick-page.plist"), std::optional<std::string_view>() })
        EXPECT_TRUE(start.importData(&good, name, true)) << name.value_or("no name");
}

TEST_F(QuickstarterExportTest, MergingItsOwnExportChangesNothingAndAddsOnlyNewPages)
{
    auto& start = storeWith({ group("A", { tile("1", "https://a.org/") }, "A"), group("unsorted", { tile("2", "https://b.org/") }) });
    auto own = *start.exportData();
    auto before = start.items();
    ASSERT_TRUE(start.importData(&own, "Quickstarter.plist", true));
    EXPECT_EQ(start.items(), before);

    auto other = file({ groupRecord("unsorted"), groupRecord("N", "New"), groupRecord("U"), tileRecord(1, "http://www.a.org/", "N"), tileRecord(7, "https://c.org/", "N"),
        tileRecord(1, "https://d.org/", "missing"), platform::Dictionary { { "url", platform::Value("https://e.org/") } } });
    ASSERT_TRUE(start.importData(&other, std::nullopt, true));
    EXPECT_EQ(groupIds(start), (std::vector<std::string> { "unsorted", "N", "U", "A" })) << "the file's groups first, in its order";
    EXPECT_EQ(start.groupAt(1)->at("title").stringValue(), "New");
    EXPECT_FALSE(start.groupAt(2)->contains("title")) << "a new group without a title gets none";
    EXPECT_EQ(tileIds(start, 1), (std::vector<std::string> { "7" }));
    // Ids 1, 2 and 7 are in use by then, so the next free one is 3 and not 8. The last tile
    // brought no id and gets the current time.
    EXPECT_EQ(tileIds(start, 0), (std::vector<std::string> { "2", "3", std::to_string(static_cast<std::int64_t>(kMonday)) }))
        << "an unknown group's tile goes to the first group with the next free id; one without a group to the default group";
    EXPECT_EQ(recordText(*(*tilesOf(*start.groupAt(0)))[1].dictionary(), "url"), "https://d.org/");
}

TEST_F(QuickstarterExportTest, ReplacingKeepsTheNamedGroupsAndTheDefaultGroupAndDropsTheRestWithPictures)
{
    auto& start = storeWith({ group("B", { tile("3", "https://c.org/") }), group("A", { tile("1", "https://a.org/"), tile("2", "https://b.org/") }, "Mine"),
        group("unsorted", { tile("4", "https://d.org/") }), group("K", { tile("5", "https://e.org/") }) });
    // Every tile gets a picture, so each removed tile has a file whose deletion can be seen.
    for (auto id : { "1", "2", "3", "4", "5" })
        writePicture(id, "jpg");
    // Leaves out "B" and the default group, and gives "K" no tiles. The record without a group
    // goes to the default group in a merge, but is dropped here.
    auto replacement = file({ groupRecord("A", "Theirs"), groupRecord("K"), groupRecord("N", "New"), tileRecord(1, "https://a.org/", "A"),
        tileRecord(9, "https://z.org/", "N"), platform::Dictionary { { "url", platform::Value("https://dropped.org/") } } });
    ASSERT_TRUE(start.importData(&replacement, "Quickstarter.plist", false));

    // "B" disappears together with its tile 3. "unsorted" is not in the file either, yet it stays
    // and moves to the end.
    EXPECT_EQ(groupIds(start), (std::vector<std::string> { "A", "K", "N", "unsorted" }));
    EXPECT_EQ(start.groupAt(0)->at("title").stringValue(), "Mine") << "an existing group keeps its title";
    EXPECT_EQ(tileIds(start, 0), (std::vector<std::string> { "1" }));
    EXPECT_EQ(tileIds(start, 1), (std::vector<std::string> { "5" })) << "a named group without tiles keeps its own";
    EXPECT_EQ(tileIds(start, 2), (std::vector<std::string> { "9" }));
    EXPECT_TRUE(tileIds(start, 3).empty()) << "the default group stays, empty";
    EXPECT_TRUE(hasFile("1.jpg")) << "a surviving tile keeps its pictures";
    for (auto gone : { "2.jpg", "3.jpg", "4.jpg" })
        EXPECT_FALSE(hasFile(gone)) << gone;
    EXPECT_TRUE(hasFile("5.jpg"));
}

TEST_F(QuickstarterExportTest, AFileOfGroupsOnlyOrdersTheGroupsInBothModes)
{
    for (bool merge : { true, false }) {
        // Filled anew in each round, so the second mode does not start from the order the first
        // one left.
        auto& start = storeWith({ group("unsorted", { tile("1", "https://a.org/") }), group("B", {}) });
        auto groups = file({ groupRecord("B"), groupRecord("unsorted") });
        ASSERT_TRUE(start.importData(&groups, std::nullopt, merge));
        EXPECT_EQ(groupIds(start), (std::vector<std::string> { "B", "unsorted" })) << merge;
        // The tile moves with its group from index 0 to index 1.
        EXPECT_EQ(tileIds(start, 1), (std::vector<std::string> { "1" })) << merge;
    }
}

} // namespace vu::test
