/*
 * Checks when a collection writes its records, and where: to its file or keychain entry, to
 * iCloud, to the numbered user backups and to the single snapshot. A change arms a save that runs
 * 2 s later, and the export to iCloud follows within 4 s of the change, so the tests move the
 * clock by hand and look in between. With saves on a worker, the pool must finish and the main
 * loop must run before saveCount rises. The fixture gives the user a fake iCloud writer before any
 * collection is made, and settled() clears what the first load left behind.
 */
#include "CollectionTestSupport.h"

#include "support/BusyWorkers.h"

#include <fmt/format.h>

namespace vu::test {

using namespace std::chrono_literals;

namespace {

// Stands in for the user's iCloud manager: records each write and answers with the time
// the test chooses (nothing: not written).
class FakeICloud : public iCloudFileWriter {
public:
    // One call of writeFile. Name and data are copied, because the view and the reference need not
    // outlive the call.
    struct Write {
        std::string fileName;
        platform::Data data;
        double modificationTime;
    };

    // Put in front of the collection's own cloud name: "_$_Ann_" and "Tests.plist" give
    // "_$_Ann_Tests.plist".
    std::string userFilePrefix() const override { return "_$_Ann_"; }
    void writeFile(std::string_view fileName, const platform::Data& data, double modificationTime,
        WriteCompletion completion) override
    {
        writes.push_back({ std::string(fileName), data, modificationTime });
        // Answers before writeFile returns, so a test sees the effect of an export as soon as the
        // clock has moved, without running the loop.
        completion(answer);
    }
    // Deletions leave no trace and their completion does not run; no test here waits for one.
    void deleteFile(std::string_view, std::function<void()>) override { }

    std::vector<Write> writes;
    std::optional<double> answer;
};

} // namespace

class ItemsCollectionSaving : public CollectionTest {
protected:
    ItemsCollectionSaving()
    {
        auto icloud = std::make_unique<FakeICloud>();
        // Taken before the move, which leaves the local pointer null. The user owns the fake;
        // m_icloud just borrows it and is valid as long as the user keeps this manager.
        m_icloud = icloud.get();
        m_user->setICloudManager(std::move(icloud));
    }

    std::unique_ptr<TestCollection> makeSynced(iCloudSyncModeType mode = iCloudSyncModeType::on)
    {
        return settled(makeCollection({ .iCloudFileName = "Tests.plist", .syncMode = mode }));
    }

    // A new user's first load saves and exports its defaults; tests start after that.
    std::unique_ptr<TestCollection> settled(std::unique_ptr<TestCollection> collection)
    {
        // 5 s is more than the 4 s that a save and its export take together, so both are over
        // before the counters are cleared. Clearing first would let them show up in the test.
        m_clock.advance(5s);
        collection->saveCount = 0;
        m_icloud->writes.clear();
        return collection;
    }

    FakeICloud* m_icloud;
};

TEST_F(ItemsCollectionSaving, SavesOnceForABurstOfChangesAndExportsOnce)
{
    auto collection = makeSynced();
    auto start = now();
    // Changes fall at 0.0, 0.1 and so on to 0.9 s, and the loop ends at 1.0 s. The first one arms
    // the timer and the others do not push it back: if they did, the save would come at 2.9 s
    // instead of 2.0 s.
    for (int change = 0; change < 10; ++change) {
        collection->appendItem(record("title", platform::Value(fmt::format("r{}", change))));
        m_clock.advance(0.1s);
    }
    EXPECT_EQ(collection->saveCount, 0);

    m_clock.advance(1.0s); // 2.0 s after the first change
    EXPECT_EQ(collection->saveCount, 1);
    EXPECT_EQ(readPlist(file("test.plist")), platform::Value(collection->items().toArray()));
    EXPECT_TRUE(m_icloud->writes.empty());

    m_clock.advance(2.0s); // 4.0 s after the first change
    ASSERT_EQ(m_icloud->writes.size(), 1u);
    EXPECT_EQ(m_icloud->writes[0].fileName, "_$_Ann_Tests.plist");
    EXPECT_EQ(m_icloud->writes[0].data, *collection->exportData());
    // The export carries the time of the last change, 0.9 s after the start, and not that of the
    // save or of the export itself. The tolerance takes up the rounding of the added steps.
    EXPECT_NEAR(m_icloud->writes[0].modificationTime, start + 0.9, 1e-6);

    // Neither the save nor the export arms another one, so the counts stay at one.
    m_clock.advance(10s);
    EXPECT_EQ(collection->saveCount, 1);
    EXPECT_EQ(m_icloud->writes.size(), 1u);
}

TEST_F(ItemsCollectionSaving, ImmediateSaveWritesBeforeReturningUnlessASaveIsPending)
{
    auto collection = settled(makeCollection());
    collection->setItems(records({ record("title", "now") }));
    // The first argument asks for a user backup, the second for a write before the call returns.
    // setItems has armed nothing, so no save is pending and the write happens here.
    collection->setNeedsSave(false, true);
    EXPECT_EQ(collection->saveCount, 1);
    EXPECT_EQ(readPlist(file("test.plist")), platform::Value(collection->items().toArray()));
    EXPECT_EQ(readPlist(file("test.plist.date")), platform::Value(now()));

    collection->appendItem(record("title", "later"));
    // appendItem has armed a save, so the request for an immediate one is left to that timer and
    // the count stays at 1 until 2 s have passed.
    collection->setNeedsSave(false, true);
    EXPECT_EQ(collection->saveCount, 1);
    m_clock.advance(2s);
    EXPECT_EQ(collection->saveCount, 2);
    collection->flush();
    EXPECT_EQ(collection->saveCount, 2) << "a flush with nothing to write reports no save";
}

TEST_F(ItemsCollectionSaving, AWorkerWritesTheRecordsAsTheTimerFoundThemAndNoWriteLandsOverALaterOne)
{
    auto collection = settled(makeCollection({ .savesOnAWorker = true }));
    auto stored = [&] { return readPlist(file("test.plist")); };
    collection->setItems(records({ record("title", "first") }));
    // setItems does not arm a save, so the timer has to be started here.
    collection->setNeedsSave(false, false);
    // Kept because the date file must hold the time of the change, which is 2 s before the timer
    // starts the write.
    auto changed = now();
    {
        // Held until the change below is made: a worker done before the test looks would report
        // on the loop that the clock's advance runs.
        BusyWorkers writing;
        m_clock.advance(2s);
        EXPECT_TRUE(collection->isSavingOnAWorker()) << "the timer left the write to a worker";
        // Made after the timer took the records and before a worker could write them. The file
        // must still hold just "first", which shows that the worker has its own copy. This change
        // also arms the next save.
        collection->appendItem(record("title", "second"));
    }
    // Two separate steps: once the pool is idle the file is written, but the save is counted when
    // the main loop runs the worker's report.
    platform::WorkerPool::shared().waitUntilIdle();
    EXPECT_EQ(stored(), platform::Value(records({ record("title", "first") }))) << "as the timer found them";
    EXPECT_EQ(readPlist(file("test.plist.date")), platform::Value(changed));
    EXPECT_EQ(collection->saveCount, 0) << "reported on the main loop";
    platform::RunLoop::main().runUntilIdle();
    EXPECT_EQ(collection->saveCount, 1);
    EXPECT_FALSE(collection->isSavingOnAWorker());

    // A flush waits for the running write and writes what came since at once.
    m_clock.advance(2s);
    // The advance above handed "first" and "second" to a worker; "third" is not in that write, so
    // the flush has to write again after it.
    collection->appendItem(record("title", "third"));
    collection->flush();
    EXPECT_FALSE(collection->isSavingOnAWorker());
    EXPECT_EQ(stored(), platform::Value(collection->items().toArray()));
    settle();
    EXPECT_EQ(stored(), platform::Value(collection->items().toArray())) << "the earlier write did not land over it";

    // A save due while a write waits for a worker follows it, with the records as they are then.
    BusyWorkers workers;
    collection->appendItem(record("title", "fourth"));
    m_clock.advance(2s);
    collection->appendItem(record("title", "fifth"));
    // The save for "fifth" falls due while the one for "fourth" is still queued. It must not be
    // dropped, or the file would lack "fifth".
    m_clock.advance(2s);
    // A second collection reads the file as the next start would. It finds the three older
    // records, as neither save has been written yet.
    EXPECT_EQ(valuesOf(*makeCollection(), "title"), (std::vector<std::string> { "first", "second", "third" }));
    workers.release();
    settle();
    EXPECT_EQ(stored(), platform::Value(collection->items().toArray()));

    // A collection released while its write runs waits for it: a file deleted after it stays deleted.
    collection->appendItem(record("title", "sixth"));
    m_clock.advance(2s);
    // Ends the collection with its write handed over. Its destructor has to wait, or the worker
    // could create the file again after the removal below.
    collection.reset();
    EXPECT_EQ(valuesOf(*makeCollection(), "title"),
        (std::vector<std::string> { "first", "second", "third", "fourth", "fifth", "sixth" }));
    std::filesystem::remove(file("test.plist"));
    settle();
    EXPECT_FALSE(std::filesystem::exists(file("test.plist")));
}

// Every thread of the pool is held (a fingerprint reader's verification can hold one for 30 s): a
// flush does not wait for them. It writes the save still queued itself, or the records as they are
// now when they changed since; the queued write then never runs, so it cannot land over that.
TEST_F(ItemsCollectionSaving, AFlushWritesASaveStillQueuedItselfWhileEveryWorkerIsHeld)
{
    auto collection = settled(makeCollection({ .savesOnAWorker = true }));
    auto stored = [&] { return readPlist(file("test.plist")); };
    std::vector<std::string> events;
    // Both passes use the same collection: first a flush with nothing changed since the save was
    // queued, then one with a newer record.
    for (bool changedSince : { false, true }) {
        SCOPED_TRACE(changedSince);
        collection->appendItem(record("title", changedSince ? "later" : "queued"));
        // The records the timer will hand over, kept to compare with in the pass that changes
        // nothing more.
        auto queued = collection->items().toArray();
        {
            BusyWorkers workers;
            // A marker queued ahead of the save. It runs as soon as a worker is free, so "flushed"
            // coming before it shows that the flush did not wait for the pool.
            platform::WorkerPool::shared().dispatch([&events] { events.push_back("a worker is free"); });
            m_clock.advance(2s);
            ASSERT_TRUE(collection->isSavingOnAWorker()) << "queued behind the held workers";
            if (changedSince)
                collection->appendItem(record("title", "since"));
            collection->flush();
            events.push_back("flushed");
            EXPECT_FALSE(collection->isSavingOnAWorker());
            // "since" must be in the file in the second pass: the flush writes the present records
            // then, not the older queued copy.
            EXPECT_EQ(stored(), platform::Value(changedSince ? collection->items().toArray() : queued));
        }
        // The workers are free again here, so a queued save that had not been withdrawn would now
        // write its older records.
        settle();
        EXPECT_EQ(events, (std::vector<std::string> { "flushed", "a worker is free" }));
        EXPECT_EQ(stored(), platform::Value(collection->items().toArray())) << "nothing landed over it";
        // The count is not reset between the passes, so 2 is the sum of one save in each.
        EXPECT_EQ(collection->saveCount, changedSince ? 2 : 1) << "one save reported for each flush";
        events.clear();
    }
}

TEST_F(ItemsCollectionSaving, PendingSaveKeepsItsOwnBackupFlag)
{
    auto collection = makeCollection({ .keepsUserBackups = true });
    collection->setNeedsSave(false, false);
    // The save armed above is pending, so this call neither writes at once nor adds its wish for a
    // backup. After 2 s the file is saved without one, although the first load left a file that
    // could have been copied.
    collection->setNeedsSave(true, true);
    m_clock.advance(2s);
    EXPECT_FALSE(std::filesystem::exists(file("test.plist.userbackup")));
}

TEST_F(ItemsCollectionSaving, ReleasedCollectionsPendingTimersDoNothing)
{
    auto collection = makeSynced();
    collection->appendItem(record("title", "x"));
    // Releasing the collection drops a save whose timer has not fired, unlike a write already
    // handed to a worker. The record "x" is lost, and the file keeps the empty list from the first
    // load; an owner who wants the change stored must flush first.
    collection.reset();
    m_clock.advance(5s);
    EXPECT_TRUE(m_icloud->writes.empty());
    EXPECT_EQ(readPlist(file("test.plist")), platform::Value(platform::Array {}));
}

TEST_F(ItemsCollectionSaving, UserBackupsRotateAndKeepFive)
{
    auto collection = makeCollection({ .keepsUserBackups = true });
    for (int version = 1; version <= 7; ++version) {
        collection->setItems(records({ record("version", version) }));
        // Each call copies the file as it stands to the first backup and moves the older ones up
        // by one, then writes the new version.
        collection->setNeedsSave(true, true);
    }
    // The file holds version 7; the backups hold 6, 5, 4, 3, 2 (the empty start and 1 fell off).
    EXPECT_EQ(readPlist(file("test.plist")), platform::Value(records({ record("version", 7) })));
    for (int number = 1; number <= 5; ++number) {
        SCOPED_TRACE(number);
        // Number 1 is the newest: 7 - 1 = 6 for the first backup, down to 7 - 5 = 2 for the fifth.
        EXPECT_EQ(readPlist(*collection->userBackupFile(number)), platform::Value(records({ record("version", 7 - number) })));
    }
    EXPECT_FALSE(std::filesystem::exists(file("test.plist.userbackup6")));
    // The first backup has no digit in its name; numbers start with userbackup2.
    EXPECT_EQ(collection->userBackupFile(2), file("test.plist.userbackup2"));
}

// The backup is taken beside the live file, which the write then replaces whole: a write that
// fails (here a record that cannot be stored) leaves the person's file, and the next start reads
// it instead of the factory defaults.
TEST_F(ItemsCollectionSaving, ABackupSaveWhoseWriteFailsKeepsTheLiveFileAndTheBackupKeepsItsDate)
{
    auto collection = makeCollection({ .defaultsResourceName = "TestDefaults", .keepsUserBackups = true });
    collection->setItems(records({ record("version", 1) }));
    collection->setNeedsSave(true, true);
    auto written = std::filesystem::last_write_time(file("test.plist"));
    // Moves the live file an hour back, so that a backup keeping its date can be told from one
    // dated when it was copied.
    std::filesystem::last_write_time(file("test.plist"), written - 1h);

    // A property list has no null, so this write fails after the backup has been taken.
    collection->setItems(records({ record("version", platform::Value()) }));
    collection->setNeedsSave(true, true);

    EXPECT_EQ(readPlist(file("test.plist")), platform::Value(records({ record("version", 1) })));
    EXPECT_EQ(readPlist(file("test.plist.userbackup")), platform::Value(records({ record("version", 1) })));
    // The backup list shows when the kept version was written, not when it was kept.
    EXPECT_EQ(std::filesystem::last_write_time(file("test.plist.userbackup")), written - 1h);
    // A new collection finds version 1 and not the factory list, so the file was intact all along.
    EXPECT_EQ(makeCollection({ .defaultsResourceName = "TestDefaults" })->items(), records({ record("version", 1) }));
}

TEST_F(ItemsCollectionSaving, BackupDatesListPresentBackupsAndRestoreReadsByIndex)
{
    auto collection = makeCollection({ .keepsUserBackups = true });
    // Without backups there is no list at all, rather than an empty one.
    EXPECT_FALSE(collection->userBackupDates());
    writePlist(file("test.plist.userbackup"), platform::Value(records({ record("title", "one") })));
    // Leaves a gap: the first and third backups exist, the second does not.
    writePlist(file("test.plist.userbackup3"), platform::Value(records({ record("title", "three") })));

    ASSERT_TRUE(collection->userBackupDates());
    EXPECT_EQ(collection->userBackupDates()->size(), 2u);
    // The index counts backup places from 0 and does not skip gaps: 1 is the missing second backup
    // and fails, 2 reads test.plist.userbackup3.
    EXPECT_FALSE(collection->restoreUserBackup(1));
    EXPECT_TRUE(collection->restoreUserBackup(2));
    EXPECT_EQ(valuesOf(*collection, "title"), std::vector<std::string> { "three" });
    // Restoring changes the items in memory and arms the usual delayed save for them.
    EXPECT_TRUE(collection->hasPendingSave());
    m_clock.advance(2s);
    // Restoring asks for no backup, so the restored copy does not push the others on.
    EXPECT_TRUE(std::filesystem::exists(file("test.plist.userbackup3")));
    EXPECT_FALSE(std::filesystem::exists(file("test.plist.userbackup4")));
}

TEST_F(ItemsCollectionSaving, SnapshotRestoresAndDisappears)
{
    auto collection = makeCollection();
    collection->setItems(records({ record("title", "before") }));
    // A single snapshot in test.plist.backup, separate from the numbered user backups.
    collection->makeBackup();
    collection->setItems(records({ record("title", "private") }));

    collection->restoreBackup();
    EXPECT_EQ(valuesOf(*collection, "title"), std::vector<std::string> { "before" });
    EXPECT_FALSE(std::filesystem::exists(file("test.plist.backup")));
    EXPECT_FALSE(collection->hasPendingSave());

    // The snapshot was used up by the first restore; a second one finds no file and leaves the
    // items alone.
    collection->restoreBackup();
    EXPECT_EQ(valuesOf(*collection, "title"), std::vector<std::string> { "before" });
}

TEST_F(ItemsCollectionSaving, BrokenBackupFilesChangeNothing)
{
    auto collection = makeCollection();
    collection->setItems(records({ record("title", "kept") }));
    ASSERT_TRUE(writeFile(file("test.plist.backup"), "garbage"));
    ASSERT_TRUE(writeFile(file("test.plist.userbackup"), "garbage"));

    collection->restoreBackup();
    EXPECT_FALSE(collection->restoreUserBackup(0));
    EXPECT_EQ(valuesOf(*collection, "title"), std::vector<std::string> { "kept" });
    // An unreadable snapshot is gone after the restore, so it cannot come back later.
    EXPECT_FALSE(std::filesystem::exists(file("test.plist.backup")));
}

TEST_F(ItemsCollectionSaving, ExportTakesTheCloudTimeItWasGiven)
{
    auto collection = makeSynced();
    // With an answer set, the time the cloud reports replaces the local one, in memory and in the
    // date file, so both sides agree at the next start.
    m_icloud->answer = 5000.0;
    collection->appendItem(record("title", "x"));
    m_clock.advance(4s);
    ASSERT_EQ(m_icloud->writes.size(), 1u);
    EXPECT_DOUBLE_EQ(collection->lastModification(), 5000.0);
    EXPECT_EQ(readPlist(file("test.plist.date")), platform::Value(5000.0));
}

TEST_F(ItemsCollectionSaving, OnlyModeOnExports)
{
    for (auto mode : { iCloudSyncModeType::off, iCloudSyncModeType::replaceLocal, iCloudSyncModeType::replaceCloud,
             iCloudSyncModeType::merge }) {
        SCOPED_TRACE(static_cast<int>(mode));
        auto collection = makeSynced(mode);
        collection->appendItem(record("title", "x"));
        m_clock.advance(5s);
        EXPECT_TRUE(m_icloud->writes.empty());
    }
}

TEST_F(ItemsCollectionSaving, ImportFromICloudSavesLocallyWithTheCloudTimeAndDoesNotExport)
{
    auto collection = makeSynced();
    collection->setItems(records({ record("title", "local") }));
    auto data = *PropertyList::data(platform::Value(records({ record("title", "cloud") })));

    // The cloud time is taken over and its date file written before the call returns; the records
    // are checked after the clock has moved.
    collection->importFromICloud(data, 777.0, false);

    EXPECT_EQ(valuesOf(*collection, "title"), std::vector<std::string> { "cloud" });
    EXPECT_DOUBLE_EQ(collection->lastModification(), 777.0);
    EXPECT_EQ(readPlist(file("test.plist.date")), platform::Value(777.0));
    EXPECT_FALSE(collection->hasPendingExport());
    // Long enough for an export to run had one been armed, which would send the cloud its own data
    // back. The save in this span must also keep 777.0 and not stamp the present time.
    m_clock.advance(5s);
    EXPECT_EQ(readPlist(file("test.plist")), platform::Value(collection->items().toArray()));
    EXPECT_EQ(readPlist(file("test.plist.date")), platform::Value(777.0));
    EXPECT_TRUE(m_icloud->writes.empty());
}

TEST_F(ItemsCollectionSaving, KeychainCollectionSavesIntoTheUsersDictionary)
{
    auto collection = makeCollection({ .storageFileName = std::nullopt, .keychainKey = "certificates" });
    collection->appendItem(record("name", "cert"));
    m_clock.advance(2s);
    // The records go under the collection's key in the dictionary of user "u1", with the same 2 s
    // delay as a file.
    EXPECT_EQ((*Keychain::shared().userData("u1"))["certificates"], platform::Value(collection->items().toArray()));
    EXPECT_FALSE(std::filesystem::exists(file("certificates")));
}

TEST_F(ItemsCollectionSaving, CollectionWithoutStorageStillArmsTheExport)
{
    auto collection = makeCollection({ .storageFileName = std::nullopt, .iCloudFileName = "Tests.plist",
        .syncMode = iCloudSyncModeType::on });
    collection->appendItem(record("title", "x"));
    // There is nothing to save locally, so the export cannot depend on a finished save: the change
    // itself has to lead to it.
    EXPECT_FALSE(collection->hasPendingSave());
    m_clock.advance(4s);
    EXPECT_EQ(m_icloud->writes.size(), 1u);
}

} // namespace vu::test
