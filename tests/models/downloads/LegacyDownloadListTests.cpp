// The download list of older versions: a keyed archive read into plain values, and taken over
// into the downloads folder once.

#include "DownloadEngineTest.h"

#include "models/downloads/KeyedArchiveParser.h"
#include "support/SourcePaths.h"

using namespace vu;

namespace {

std::filesystem::path archiveFixture(std::string_view name) { return test::fixturesDirectory() / "downloads" / name; }

// A file that cannot be used as a whole gives no value at all, while a bad reference inside a good
// archive only loses its own member.
TEST(KeyedArchiveParser, TurnsArchivedObjectsIntoPlainValues)
{
    vu::test::TemporaryFolder folder;
    // Both files made here are valid property lists of the wrong shape: one has an array where the
    // top dictionary belongs, the other has a dictionary where the table of objects must be an
    // array.
    auto topArray = folder / "array.plist";
    ASSERT_TRUE(platform::writePropertyListFile(topArray, platform::Value(platform::Array { "$null", "x" })));
    auto noTable = folder / "no-table.plist";
    ASSERT_TRUE(platform::writePropertyListFile(noTable,
        platform::Value(platform::Dictionary { { "$objects", platform::Dictionary { { "1", "x" } } },
            { "$top", platform::Dictionary { { "root", 1 } } } })));
    struct Case {
        std::string what;
        std::filesystem::path file;
        std::optional<platform::Value> result;
    };
    // On the number that keeps its bits: an unsigned 64-bit value with all bits set reads as -1
    // when signed.
    std::vector<Case> cases {
        { "a text as root", archiveFixture("legacy-text.plist"), platform::Value("just text") },
        { "an array of texts", archiveFixture("legacy-array.plist"),
            platform::Value(platform::Array { "a", "b", "c" }) },
        { "an archived dictionary keeps its values only", archiveFixture("legacy-dictionary.plist"),
            platform::Value(platform::Array { "x" }) },
        // Past the table, back to itself and to nothing are left out; an inline 2 refers to object
        // 2; the unsigned number keeps its bits.
        { "odd references", archiveFixture("legacy-odd-references.plist"),
            platform::Value(platform::Dictionary {
                { "$class", "Odd" }, { "text", "kept" }, { "three", "kept" }, { "MPPersistentID", -1 } }) },
        { "no property list", archiveFixture("not-a-list.plist"), std::nullopt },
        { "an array at the top", topArray, std::nullopt },
        { "objects that are no table", noTable, std::nullopt },
        { "no file", folder / "missing.plist", std::nullopt },
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(KeyedArchiveParser::parseFile(testCase.file), testCase.result) << testCase.what;

    // References are indexes into this table, so 0 to 2 are valid and 3 is outside. Object 1 names
    // object 2 as its class, and that one has a number where its name should be. The class is then
    // left out, but object 1 itself still converts, to an empty dictionary.
    platform::Array objects { "$null", platform::Dictionary { { "$class", platform::Dictionary { { "CF$UID", 2 } } } },
        platform::Dictionary { { "$classname", 7 } } };
    EXPECT_EQ(KeyedArchiveParser::convertObject(3, objects), std::nullopt) << "outside the table";
    EXPECT_EQ(KeyedArchiveParser::convertObject(2, objects), std::nullopt) << "a class name that is no text";
    EXPECT_EQ(KeyedArchiveParser::convertObject(1, objects), platform::Value(platform::Dictionary {}));
    // Only a whole number can be an index; 2.5 is refused, not rounded.
    EXPECT_EQ(KeyedArchiveParser::referenceNumber(platform::Value(2.5)), std::nullopt);
    EXPECT_EQ(KeyedArchiveParser::referenceNumber(platform::Value("3")), std::nullopt) << "a text is no reference";
    EXPECT_EQ(KeyedArchiveParser::referenceNumber(platform::Value(3)), 3u);
}

// The old list is taken over when the root folder is first made, so a test puts the list and any
// files in place before it calls root().
class LegacyDownloadListTest : public vu::test::DownloadEngineTest {
protected:
    std::filesystem::path legacyList()
    {
        return *StorageManager::shared().usersFolder() / user().id() / "downloads.plist";
    }
    // Replaces a list that is already there, so a test can place one again after the first was
    // taken over.
    void placeList(std::string_view fixture)
    {
        std::filesystem::create_directories(legacyList().parent_path());
        std::filesystem::copy_file(
            archiveFixture(fixture), legacyList(), std::filesystem::copy_options::overwrite_existing);
    }
    // Matches the name together with the kind, since a file and a folder may share a name. Without
    // a match it records a failure and returns an empty record, so the test runs on and its later
    // checks fail too.
    static platform::Dictionary recordNamed(
        const std::vector<platform::Dictionary>& records, std::string_view name, bool isFolder)
    {
        for (const auto& record : records) {
            if (record.at("name") == platform::Value(name) && record.at("isFolder").boolValue() == isFolder)
                return record;
        }
        ADD_FAILURE() << "no record " << name;
        return {};
    }
};

// Entries are matched by name and kind: a match fills in what the folder's record lacks, such as
// address, type and label, and an entry without a match is added.
TEST_F(LegacyDownloadListTest, TheOldListMergesIntoTheFoldersOnceAndIsDeleted)
{
    // What the folder lists already: a file the old list knows, with no address or type yet.
    auto folder = *StorageManager::shared().privateDownloadsFolder(user().id());
    writeFile(folder / "known.zip");
    writeFile(folder / "report.pdf", "%PDF");
    std::filesystem::create_directories(folder / "Photos");
    placeList("legacy-list.plist");

    // The first call makes the root folder and with it takes over the list.
    auto rootFolder = root();
    ASSERT_TRUE(rootFolder);
    EXPECT_FALSE(std::filesystem::exists(legacyList())) << "deleted once taken over";
    auto records = indexRecords(folder);
    auto known = recordNamed(records, "known.zip", false);
    EXPECT_EQ(known["url"], platform::Value("https://example.org/known.zip"));
    EXPECT_EQ(known["label"], platform::Value(4));
    auto report = recordNamed(records, "report.pdf", false);
    EXPECT_EQ(report["mime"], platform::Value("application/pdf"));
    EXPECT_EQ(report["label"], platform::Value(2));
    // Folders match folders only: the folder entry of the same name stands beside the file.
    recordNamed(records, "report.pdf", true);
    EXPECT_EQ(recordNamed(records, "Photos", true)["label"], platform::Value(1));
    auto nourl = recordNamed(records, "nourl.bin", false);
    EXPECT_FALSE(nourl.contains("url")) << "a member that referred to nothing";
    // An entry inside an old folder goes to the index of that subfolder, not to the root's.
    auto inner = indexRecords(folder / "Photos");
    ASSERT_EQ(inner.size(), 1u);
    EXPECT_EQ(inner[0]["url"], platform::Value("https://example.org/inner.txt"));

    // The same list again adds nothing.
    placeList("legacy-list.plist");
    // The root folder exists by now, so the import is called directly. The counts must equal those
    // from before, which shows that entries already taken over are matched and not added twice.
    manager().importLegacyList(legacyList());
    EXPECT_EQ(indexRecords(folder).size(), records.size());
    EXPECT_EQ(indexRecords(folder / "Photos").size(), 1u);
}

// A list that does not parse is moved to a name ending in ".unreadable" with its content
// unchanged, so its data is not lost, and the root folder still opens.
TEST_F(LegacyDownloadListTest, AListThatDoesNotReadIsKeptAside)
{
    placeList("not-a-list.plist");
    ASSERT_TRUE(root());
    EXPECT_FALSE(std::filesystem::exists(legacyList()));
    EXPECT_EQ(readText(legacyList().string() + ".unreadable"), "this is no property list\n");
}

} // namespace
