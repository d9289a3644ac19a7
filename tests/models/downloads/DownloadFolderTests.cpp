/*
 * Checks a download folder by comparing its list in memory, the index file that stores the list,
 * and the files in the directory. Most tests open a folder on a temporary root, add records or
 * write files, run one operation and then look at all or some of the three. Saves and change
 * notices may be delayed by timers, which run on a manual clock, so a test has to advance the
 * clock before it expects them. Tests that count notices start observing before they open the
 * folder, and clear the collected ones when a new phase begins.
 */
#include "DownloadEngineTest.h"

#include "foundation/storage/LogFile.h"

#include <chrono>

using namespace vu;

namespace {

class DownloadFolderTest : public vu::test::DownloadEngineTest {
protected:
    // Timers see time pass through this clock, so a test can look just before and just after a
    // delayed save without really waiting.
    void advance(double seconds) { m_clock.advance(platform::RunLoop::Duration(seconds)); }
    // Without a scan the list comes from the index alone, so entries need no file on disk. With a
    // scan it is also matched against the directory.
    std::shared_ptr<DownloadFolder> open(bool scan = false) { return DownloadFolder::open(&user(), downloads(), scan); }
    // Puts a record in the list without creating a file; a test that needs one writes it
    // separately. Keys in `extra` are applied last and replace the default, even the name.
    std::shared_ptr<Download> add(
        DownloadFolder& folder, const std::string& name, const platform::Dictionary& extra = {})
    {
        platform::Dictionary record { { "name", name } };
        for (const auto& [key, value] : extra)
            record[key] = value;
        auto entry = Download::makeWithDictionary(folder, record);
        folder.addDownload(entry, false);
        return entry;
    }
    // Compares addresses without following them, so notices from other folders collected in the
    // same vector do not count.
    int changedNotices(const DownloadFolder& folder)
    {
        return static_cast<int>(std::ranges::count(m_changed, static_cast<const void*>(&folder)));
    }
    void observeChanges()
    {
        m_observer = platform::NotificationCenter::defaultCenter().addObserver(
            std::string(DownloadFolder::kChangedNotification),
            [this](const platform::Notification& note) { m_changed.push_back(note.object.pointer()); });
    }

    std::vector<const void*> m_changed;
    // Declared after `m_changed` and therefore destroyed before it, since the observer's callback
    // writes into that vector.
    std::unique_ptr<platform::ObserverToken> m_observer;
};

TEST_F(DownloadFolderTest, ScanTakesFilesAndFoldersButNoHiddenItemsSavesAndAnnounces)
{
    observeChanges();
    writeFile(downloads() / "a.pdf");
    std::filesystem::create_directories(downloads() / "b");
    writeFile(downloads() / ".hidden");
    // "Inbox" is not hidden, yet the scan must leave it out as well; the name is also refused for
    // new files, as the free name "_Inbox" further down shows.
    std::filesystem::create_directories(downloads() / "Inbox");

    auto folder = open(true);
    auto listed = names(*folder);
    // The order in which a directory is listed is unspecified, so the names are sorted before they
    // are compared.
    std::ranges::sort(listed);
    EXPECT_EQ(listed, (std::vector<std::string> { "a.pdf", "b" }));
    for (const auto& entry : folder->files())
        EXPECT_EQ(entry->state(), entry->name() == "b" ? Download::State::folder : Download::State::finished);
    EXPECT_FALSE(std::filesystem::exists(folder->indexFile()));
    // The save and the notice are separate steps: at 0.6 seconds the index is written but nothing
    // is announced, and by 0.9 seconds exactly one notice has come.
    advance(0.6);
    EXPECT_EQ(indexRecords(downloads()).size(), 2u);
    EXPECT_EQ(changedNotices(*folder), 0);
    advance(0.3);
    EXPECT_EQ(changedNotices(*folder), 1);
}

TEST_F(DownloadFolderTest, ScanDropsFinishedEntriesWithoutFilesAndFollowsWhatTheDiskHas)
{
    auto folder = open();
    add(*folder, "gone.txt");
    // An unfinished entry has no file under its name yet, so the scan must not take the missing
    // file as a reason to drop it. "gone.txt" counts as finished and goes.
    add(*folder, "waiting.zip", { { "finished", false }, { "resumeData", platform::Data { 1 } } });
    add(*folder, "thing");
    std::filesystem::create_directories(downloads() / "thing");
    EXPECT_TRUE(folder->scanDirectory());
    EXPECT_EQ(names(*folder), (std::vector<std::string> { "waiting.zip", "thing" }));
    // The record was added as a plain file, but the disk has a directory of that name, and the
    // disk wins.
    EXPECT_TRUE(folder->files()[1]->isFolder());
}

TEST_F(DownloadFolderTest, AScanRightAfterTheOwnSaveReadsTheIndexAgain)
{
    auto folder = open();
    add(*folder, "a.txt");
    writeFile(downloads() / "a.txt");
    folder->markModified(false, true);
    // The folder's own save must not make the index look already read: the first scan reports a
    // change, and the second, with nothing new, reports none.
    EXPECT_TRUE(folder->scanDirectory());
    EXPECT_FALSE(folder->scanDirectory());
}

TEST_F(DownloadFolderTest, FindsFreeNames)
{
    auto folder = open();
    writeFile(downloads() / "x.pdf");
    // This name is in the list but not on disk, which is what separates the two modes: "x.pdf"
    // becomes "x.3.pdf" when entries are checked and "x.2.pdf" when only the disk is.
    add(*folder, "x.2.pdf", { { "finished", false } });
    writeFile(downloads() / "archive.tar.gz");
    writeFile(downloads() / "README");
    struct Case {
        std::string name;
        bool checkEntries;
        std::string free;
    };
    // The number goes before the last extension, or at the end without one. Slashes and colons are
    // removed first, then a leading dot becomes an underscore: "../../x" turns into "....x" and
    // then "_...x".
    std::vector<Case> cases { { "x.pdf", true, "x.3.pdf" }, { "x.pdf", false, "x.2.pdf" },
        { "a/b:c.txt", true, "abc.txt" }, { "archive.tar.gz", true, "archive.tar.2.gz" },
        { "README", true, "README.2" }, { "", true, "Unnamed" }, { "../../x", true, "_...x" },
        { "Inbox", true, "_Inbox" } };
    for (const auto& test : cases)
        EXPECT_EQ(folder->uniqueFileName(test.name, test.checkEntries), test.free) << test.name;
    EXPECT_TRUE(folder->isNameTaken("x.2.pdf", true));
    EXPECT_FALSE(folder->isNameTaken("x.2.pdf", false));
}

TEST_F(DownloadFolderTest, ListOperationsAndSaving)
{
    observeChanges();
    auto folder = open();
    for (auto name : { "a", "b", "c" })
        add(*folder, name);
    // Lets the save and notice caused by the additions run out, so that the check for a pending
    // save below speaks for the calls under test.
    advance(1);
    m_changed.clear();

    // The list has the indexes 0 to 2, so 3 is just past the end: deleting, moving and copying
    // must do nothing, not even schedule a save.
    folder->deleteDownload(3);
    auto other = DownloadFolder::open(&user(), downloads() / "other", false);
    folder->moveDownload(3, *other);
    folder->copyDownload(3, *other);
    EXPECT_FALSE(folder->hasPendingSave());
    EXPECT_TRUE(other->files().empty());
    // A target beyond the end is not refused but puts the entry last, so "a" ends up behind "c".
    folder->moveDownloadInList(0, 99);
    EXPECT_EQ(names(*folder), (std::vector<std::string> { "b", "c", "a" }));
    advance(1);

    // A finished transfer (no notice) and then a change with a notice: one write, no notice.
    std::filesystem::remove(folder->indexFile());
    m_changed.clear();
    folder->markModified(false, false);
    advance(0.2);
    // This call joins the save already pending from 0.2 seconds earlier, and its wish for a notice
    // is lost: the index appears by 0.6 seconds, and no notice follows in the next second.
    folder->markModified(true, false);
    EXPECT_FALSE(std::filesystem::exists(folder->indexFile()));
    advance(0.4);
    EXPECT_TRUE(std::filesystem::exists(folder->indexFile()));
    EXPECT_FALSE(folder->hasPendingSave());
    advance(1);
    EXPECT_EQ(changedNotices(*folder), 0);
}

TEST_F(DownloadFolderTest, SortsFoldersFirstDescendingByName)
{
    auto folder = open();
    add(*folder, "b.txt");
    add(*folder, "A", { { "isFolder", true } });
    add(*folder, "c.txt");
    add(*folder, "Z", { { "isFolder", true } });
    // Key 0 is the name. Mode 3 keeps folders ahead of files and sorts each group downwards, while
    // mode 0 mixes them upwards and ignores case: by bytes, "Z" would come before "b.txt".
    folder->sortDownloads(0, 3);
    EXPECT_EQ(names(*folder), (std::vector<std::string> { "Z", "A", "c.txt", "b.txt" }));
    folder->sortDownloads(0, 0);
    EXPECT_EQ(names(*folder), (std::vector<std::string> { "A", "b.txt", "c.txt", "Z" }));
}

TEST_F(DownloadFolderTest, SortsByDateSizeAndExtensionEitherWayAndEqualValuesKeepTheirPlaces)
{
    struct File {
        std::string name;
        int day;
        std::size_t size;
    };
    // "d.txt" was changed on the day of "a.txt" and is as large as "b.zip".
    const std::vector<File> files { { "b.zip", 3, 100 }, { "c.pdf", 1, 200 }, { "a.txt", 2, 300 },
        { "d.txt", 2, 100 } };
    auto folder = open();
    for (const auto& file : files) {
        writeFile(downloads() / file.name, std::string(file.size, 'x'));
        std::chrono::sys_seconds day = std::chrono::sys_days(std::chrono::year(2024) / 3 / file.day);
        // The time is set after the file is written, because writing would change it again.
        // `last_write_time` takes the file clock, hence the conversion from system time.
        std::filesystem::last_write_time(downloads() / file.name, std::chrono::file_clock::from_sys(day));
        add(*folder, file.name);
    }
    struct Case {
        int key;
        int mode;
        std::vector<std::string> order;
    };
    // Keys 2, 3 and 4 are date, size and extension; mode 0 goes up and 1 goes down. Going down is
    // not the reverse of going up: "a.txt" and "d.txt" share a date and an extension, and "a.txt"
    // stays first both ways.
    const std::vector<Case> cases {
        { 2, 0, { "c.pdf", "a.txt", "d.txt", "b.zip" } },
        { 2, 1, { "b.zip", "a.txt", "d.txt", "c.pdf" } },
        { 3, 0, { "b.zip", "d.txt", "c.pdf", "a.txt" } },
        { 3, 1, { "a.txt", "c.pdf", "b.zip", "d.txt" } },
        { 4, 0, { "c.pdf", "a.txt", "d.txt", "b.zip" } },
        { 4, 1, { "b.zip", "a.txt", "d.txt", "c.pdf" } },
    };
    // Each case starts from the order the previous one left, so ties depend on the sequence of the
    // table. Size upwards begins with "b.zip" before "d.txt" because the date sort before it left
    // them so.
    for (const auto& test : cases) {
        folder->sortDownloads(test.key, test.mode);
        EXPECT_EQ(names(*folder), test.order) << "key " << test.key << ", mode " << test.mode;
        // Sorting again by the same does not swap entries of equal value.
        folder->sortDownloads(test.key, test.mode);
        EXPECT_EQ(names(*folder), test.order) << "again: key " << test.key << ", mode " << test.mode;
    }
}

TEST_F(DownloadFolderTest, MovingToAnotherFolderTakesTheThumbnailAndWritesBothIndexes)
{
    auto folder = open();
    add(*folder, "a.jpg");
    writeFile(downloads() / "a.jpg", "picture");
    writeFile(downloads() / ".--a.jpg", "thumb");
    auto target = DownloadFolder::open(&user(), downloads() / "sub", false);
    std::filesystem::create_directories(downloads() / "sub");
    // Taken on disk but absent from the target's list, so the move has to look at the directory to
    // avoid overwriting it. The thumbnail, named ".--" plus the file name, must follow the new
    // name.
    writeFile(downloads() / "sub" / "a.jpg", "other");
    folder->moveDownload(0, *target);
    EXPECT_TRUE(folder->files().empty());
    EXPECT_EQ(names(*target), std::vector<std::string> { "a.2.jpg" });
    EXPECT_EQ(readText(downloads() / "sub" / "a.2.jpg"), "picture");
    EXPECT_EQ(readText(downloads() / "sub" / ".--a.2.jpg"), "thumb");
    EXPECT_EQ(readText(downloads() / "sub" / "a.jpg"), "other");
    // The clock has not moved since the call, so both indexes were written by the move itself and
    // not by a delayed save.
    EXPECT_EQ(indexRecords(downloads()).size(), 0u);
    EXPECT_EQ(indexRecords(downloads() / "sub").size(), 1u);

    target->copyDownload(0, *folder);
    // The copy keeps "a.2.jpg", which is free here, and does not go back to the name the file had
    // before the move.
    EXPECT_EQ(names(*folder), std::vector<std::string> { "a.2.jpg" });
    EXPECT_EQ(readText(downloads() / "a.2.jpg"), "picture");
}

TEST_F(DownloadFolderTest, OneLiveObjectPerDirectoryAndAPendingSaveIsWrittenWhenItGoes)
{
    auto folder = open();
    // Joining an empty path adds a trailing separator; the differently spelled path must still
    // lead to the same object, or two lists would save over one index.
    EXPECT_EQ(DownloadFolder::open(&user(), downloads() / "", false), folder);
    add(*folder, "a.txt");
    EXPECT_TRUE(folder->hasPendingSave());
    // Drops the last reference with the clock standing still, so the record on disk can come only
    // from the save made as the object goes.
    folder.reset();
    EXPECT_EQ(indexRecords(downloads()).size(), 1u);
    EXPECT_EQ(names(*open()), std::vector<std::string> { "a.txt" });
}

// An index that lists a record named like the index itself: deleting that row from the list
// must not delete the index, and with it the list, from the disk.
TEST_F(DownloadFolderTest, DeletingARecordNamedLikeTheIndexKeepsTheIndex)
{
    std::filesystem::create_directories(downloads());
    ASSERT_TRUE(platform::writePropertyListFile(downloads() / DownloadFolder::kIndexFileName,
        platform::Array { platform::Dictionary { { "name", std::string(DownloadFolder::kIndexFileName) } },
            platform::Dictionary { { "name", "kept.pdf" } } }));
    writeFile(downloads() / "kept.pdf");
    auto folder = open();
    ASSERT_EQ(folder->files().size(), 2u);

    folder->deleteDownload(0);
    EXPECT_TRUE(std::filesystem::exists(folder->indexFile()));
    EXPECT_EQ(indexRecords(downloads()).size(), 2u) << "the index is as it was until the next save";
    EXPECT_TRUE(std::filesystem::exists(downloads() / "kept.pdf"));
}

// A save of the index killed in the middle leaves a temporary beside it; the folder is the
// person's downloads, so only the index's own temporaries go.
TEST_F(DownloadFolderTest, LoadingRemovesOnlyTheIndexsOwnTemporaries)
{
    std::filesystem::create_directories(downloads());
    auto stray = downloads() / ("." + std::string(DownloadFolder::kIndexFileName) + ".tmp-Ab12Cd");
    // Neither name may match: the first is a temporary of another file, and the second goes on
    // after the random part, so checking just the beginning of a name is not enough.
    auto persons = { downloads() / ".photo.jpg.tmp-Ab12Cd", downloads() / ".._files_..tmp-Ab12Cd.part" };
    writeFile(stray);
    for (auto& file : persons)
        writeFile(file);

    auto folder = open();
    EXPECT_FALSE(std::filesystem::exists(stray));
    for (auto& file : persons)
        EXPECT_TRUE(std::filesystem::exists(file)) << file;
}

TEST_F(DownloadFolderTest, ABrokenIndexIsKeptAsideAndTheListRebuiltFromTheDirectory)
{
    writeFile(downloads() / "a.txt");
    writeFile(downloads() / DownloadFolder::kIndexFileName, "not a property list");
    // Emptied first, so the message searched for below must come from this load.
    LogFile::shared().setContent(std::string());
    auto folder = open(true);
    EXPECT_EQ(names(*folder), std::vector<std::string> { "a.txt" });
    EXPECT_EQ(readText(downloads() / "._files_..unreadable"), "not a property list");
    EXPECT_NE(LogFile::shared().content().value_or("").find("cannot be read"), std::string::npos);

    // Records of another type are skipped, the others kept.
    platform::writePropertyListFile(folder->indexFile(),
        platform::Value(platform::Array {
            platform::Value("text"), platform::Value(platform::Dictionary { { "name", "a.txt" } }) }));
    // Reads the index again into the same object. The list is replaced, not extended, so "a.txt"
    // appears once although it was listed before.
    folder->load(false);
    EXPECT_EQ(names(*folder), std::vector<std::string> { "a.txt" });
}

} // namespace
