/*
 * Runs iCloudManager against a sync folder on disk and covers its file operations, its query and
 * its sync passes over stores. Operations answer through completions, so a test starts one, calls
 * settle() and then looks at the result. Starting the query finds the folder and also leads to a
 * first pass, so stores, modes and cloud files have to be in place before it. Dates are seconds
 * compared with a margin of fifteen, and advance() moves the time on which delayed work waits.
 */
#include "iCloudTestSupport.h"

#include "foundation/text/FileNames.h"
#include "platform/services/CloudContainerQuery.h"

namespace vu::test {

namespace {

    // One user with iCloud on whose container is found and whose query runs; the stores of its
    // passes are the fakes a test adds.
    class iCloudManagerTest : public iCloudTest {
    protected:
        iCloudManagerTest()
            : m_user(makeUser("u1"))
            , m_manager(iCloudManager::forUser(m_user))
        {
            // The list is built anew on each call, so stores added after construction are
            // included. The pointers are borrowed; m_stores keeps ownership.
            m_manager.setSyncStoresProvider([this] {
                std::vector<iCloudSyncProtocol*> stores;
                for (auto& store : m_stores)
                    stores.push_back(store.get());
                return stores;
            });
        }

        // The returned reference stays valid when more stores are added: each store has its own
        // allocation, and a growing vector moves just the pointers. Add stores before the query
        // starts if its first pass should see them.
        FakeStore& addStore(std::string fileName)
        {
            auto& store = *m_stores.emplace_back(std::make_unique<FakeStore>());
            store.fileName = std::move(fileName);
            return store;
        }

        std::optional<platform::Date> modificationDate(std::string_view name)
        {
            // The outer optional tells whether the completion ran, the inner one whether it
            // brought a date. Flattening them on return is possible because the expectation above
            // it has already reported a completion that did not run.
            std::optional<std::optional<platform::Date>> answer;
            m_manager.modificationDate(name, [&](std::optional<platform::Date> date) { answer = date; });
            settle();
            EXPECT_TRUE(answer) << "the completion runs";
            return answer.value_or(std::nullopt);
        }

        std::optional<platform::Data> read(std::string_view name)
        {
            std::optional<std::optional<platform::Data>> answer;
            m_manager.readFile(name, [&](std::optional<platform::Data> data) { answer = std::move(data); });
            // The completion writes to a local variable by reference, so it has to run here,
            // before the function returns.
            settle();
            EXPECT_TRUE(answer) << "the completion runs";
            return answer.value_or(std::nullopt);
        }

        // Also checks the counter of pending writes: one right after the call, zero once settled.
        // This holds for refused writes as well, such as those with iCloud off. Use it only while
        // no other write is pending, or the count of one is wrong.
        std::optional<platform::Date> write(std::string_view name, std::string_view text)
        {
            std::optional<std::optional<platform::Date>> answer;
            m_manager.writeData(bytes(text), name, [&](std::optional<platform::Date> date) { answer = date; });
            EXPECT_EQ(m_manager.writingFileCount(), 1);
            settle();
            EXPECT_TRUE(answer) << "the completion runs";
            EXPECT_EQ(m_manager.writingFileCount(), 0);
            return answer.value_or(std::nullopt);
        }

        // Changes this user's setting alone; the administrator has a separate one.
        void setICloudEnabled(bool enabled) { m_user.settings().setValue(platform::Value(enabled), "iCloudEnabled"); }

        std::vector<std::string> cloudFileNames() const
        {
            std::vector<std::string> names;
            for (const auto& file : m_manager.cloudFiles())
                names.push_back(file.name);
            return names;
        }

        User& m_user;
        iCloudManager& m_manager;
        std::vector<std::unique_ptr<FakeStore>> m_stores;
    };

    TEST_F(iCloudManagerTest, TheUsersManagerIsMadeOnceAndFindsTheChosenFolder)
    {
        EXPECT_EQ(&iCloudManager::forUser(m_user), &m_manager);
        EXPECT_EQ(m_user.icloudManager(), &m_manager);
        // The folder is unknown until the query is started; making the manager does not look it
        // up.
        EXPECT_FALSE(m_manager.baseUrl());

        startQuery(m_manager);
        EXPECT_EQ(m_manager.baseUrl(), m_sync);
        EXPECT_TRUE(std::filesystem::is_directory(m_documents));
        EXPECT_TRUE(m_manager.isQueryRunning());
        EXPECT_TRUE(m_manager.canAccessCloudFiles());
    }

    TEST_F(iCloudManagerTest, FilePrefixTellsUsersApart)
    {
        // The administrator's files carry no prefix, while the other types get "_$_", the name and
        // "_". The last row has a slash in the name, which must be replaced, as it would otherwise
        // turn the prefix into a path with a subfolder.
        struct Case {
            std::string id;
            UserType type;
            std::string name;
            std::string prefix;
        } cases[] = {
            { "admin", UserType::admin, "Admin", "" },
            { "c1", UserType::custom, "Ann", "_$_Ann_" },
            { "guest", UserType::guest, "Guest", "_$_Guest_" },
            { "kiosk", UserType::kiosk, "Kiosk", "_$_Kiosk_" },
            { "c2", UserType::custom, "a/b", "_$_" + sanitizedFileName("a/b") + "_" },
        };
        for (const auto& entry : cases) {
            SCOPED_TRACE(entry.name);
            iCloudManager manager(makeUser(entry.id, entry.name, entry.type));
            EXPECT_EQ(manager.userFilePrefix(), entry.prefix);
            EXPECT_EQ(manager.userFilePrefix().find('/'), std::string::npos);
        }
    }

    TEST_F(iCloudManagerTest, ExportsOnlyWhenNewerThanTheCloudCopyByMoreThanFifteenSeconds)
    {
        startQuery(m_manager);
        writeCloudFile("Old.plist", "cloud", 1000.0);
        writeCloudFile("Edge.plist", "cloud", 1000.0);
        // The difference must exceed 15: 1015.001 against 1000 writes, 1015.0 does not. A missing
        // cloud file counts as time 0, so 15.5 writes and 15.0 does not. Each row has a file of
        // its own, so one export cannot change the date another is compared with.
        struct Case {
            std::string name;
            double modified;
            bool writes;
        } cases[] = {
            { "Old.plist", 1015.001, true },
            { "Edge.plist", 1015.0, false },
            { "New.plist", 15.5, true },
            { "Unchanged.plist", 15.0, false },
        };
        for (const auto& entry : cases) {
            SCOPED_TRACE(entry.name);
            std::optional<std::optional<double>> answer;
            m_manager.writeFile(
                entry.name, bytes("local"), entry.modified, [&](std::optional<double> time) { answer = time; });
            settle();
            ASSERT_TRUE(answer);
            EXPECT_EQ(cloudText(entry.name) == "local", entry.writes);
            // A completed export answers with the date the cloud file now has, not with the date
            // passed in. A skipped one answers with nothing.
            if (entry.writes)
                EXPECT_EQ(*answer, cloudTime(entry.name));
            else
                EXPECT_FALSE(*answer);
        }
    }

    TEST_F(iCloudManagerTest, ReadsWritesAndDeletesInTheSyncFolder)
    {
        startQuery(m_manager);
        // writeData makes no date comparison and uses the name as given, so the caller supplies
        // the user prefix.
        auto date = write("_$_Ann_Notes.plist", "one");
        ASSERT_TRUE(date);
        EXPECT_EQ(date->timeIntervalSinceReferenceDate(), now()) << "a write carries the time it was made";
        EXPECT_EQ(read("_$_Ann_Notes.plist"), bytes("one"));
        EXPECT_EQ(modificationDate("_$_Ann_Notes.plist"), date);
        EXPECT_FALSE(read("Missing.plist"));
        EXPECT_FALSE(modificationDate("Missing.plist"));

        bool deleted = false;
        m_manager.deleteFile("_$_Ann_Notes.plist", [&] { deleted = true; });
        // The deletion is counted from the call until its completion has run, just as a write is.
        EXPECT_EQ(m_manager.deletingFileCount(), 1);
        settle();
        EXPECT_TRUE(deleted);
        EXPECT_EQ(m_manager.deletingFileCount(), 0);
        EXPECT_FALSE(cloudText("_$_Ann_Notes.plist"));
    }

    TEST_F(iCloudManagerTest, AFailedWriteReportsNoDate)
    {
        startQuery(m_manager);
        // A folder where the file should go: the rename onto it fails.
        std::filesystem::create_directories(m_documents / "Blocked.plist");
        EXPECT_FALSE(write("Blocked.plist", "data"));

        // A skipped export also answers with nothing. The date 1000 seconds ahead is there to get
        // past the fifteen-second comparison and reach the write itself.
        std::optional<std::optional<double>> answer;
        m_manager.writeFile(
            "Blocked.plist", bytes("data"), now() + 1000, [&](std::optional<double> time) { answer = time; });
        settle();
        ASSERT_TRUE(answer);
        EXPECT_FALSE(*answer) << "an export never stamps a store with a date it did not reach";
    }

    TEST_F(iCloudManagerTest, WithICloudOffOnlyTheDateIsReadAndEveryCompletionRuns)
    {
        startQuery(m_manager);
        writeCloudFile("Kept.plist", "cloud", 500.0);
        // Switched off after the query has found the folder, so the refusals below come from the
        // setting and not from a missing container.
        setICloudEnabled(false);

        EXPECT_FALSE(read("Kept.plist"));
        EXPECT_FALSE(write("New.plist", "local"));
        EXPECT_FALSE(cloudText("New.plist"));
        bool deleted = false;
        m_manager.deleteFile("Kept.plist", [&] { deleted = true; });
        settle();
        EXPECT_TRUE(deleted);
        EXPECT_EQ(m_manager.deletingFileCount(), 0);
        EXPECT_EQ(cloudText("Kept.plist"), "cloud");
        // Reading the date does not depend on the setting, unlike reading the content.
        ASSERT_TRUE(modificationDate("Kept.plist"));
        EXPECT_EQ(modificationDate("Kept.plist")->timeIntervalSinceReferenceDate(), 500.0);
    }

    TEST_F(iCloudManagerTest, WithoutAContainerEveryOperationCompletesWithNothing)
    {
        // Takes the folder away before the query starts. The settle() after it lets the change be
        // handled first, so that the manager starts without a container.
        platform::CloudContainer::setSyncFolder(std::nullopt);
        settle();
        // Puts the file on disk without the manager. That the file exists shows that the empty
        // answers below come from the missing container.
        writeCloudFile("Kept.plist", "cloud", 500.0);
        m_manager.startQuery();
        settle();
        EXPECT_FALSE(m_manager.baseUrl());
        EXPECT_FALSE(modificationDate("Kept.plist"));
        EXPECT_FALSE(read("Kept.plist"));
        EXPECT_FALSE(write("Kept.plist", "local"));
        EXPECT_EQ(cloudText("Kept.plist"), "cloud");
        EXPECT_TRUE(m_manager.cloudFiles().empty());
    }

    TEST_F(iCloudManagerTest, StartingWithICloudOffStopsTheQueryAndLooksNothingUp)
    {
        startQuery(m_manager);
        setICloudEnabled(false);
        // With the setting off, a call to start acts as a stop for the query already running.
        m_manager.startQuery();
        EXPECT_FALSE(m_manager.isQueryRunning());

        // A manager that has not been started before shows the other half: with the setting off it
        // does not even look for the folder, so it stays uninitialised.
        iCloudManager other(makeUser("u2", "Bob"));
        other.user().settings().setValue(platform::Value(false), "iCloudEnabled");
        other.startQuery();
        settle();
        EXPECT_FALSE(other.isInitialized());
        EXPECT_FALSE(other.baseUrl());
    }

    TEST_F(iCloudManagerTest, SigningOutSwitchesTheAdministratorOffAndANewFolderIsLookedUpAnew)
    {
        auto& admin = UserManager::shared().adminUser();
        // Switched on first, so that reading false after the sign-out proves a change.
        admin.settings().setValue(platform::Value(true), "iCloudEnabled");
        startQuery(m_manager);

        platform::CloudContainer::setSyncFolder(std::nullopt);
        settle();
        EXPECT_FALSE(admin.settings().boolForKey("iCloudEnabled"));
        EXPECT_FALSE(m_manager.baseUrl());
        EXPECT_FALSE(m_manager.hasQuery());

        auto otherFolder = m_root / "Other";
        std::filesystem::create_directories(otherFolder);
        // No start call follows. The manager picks up the new folder by itself and runs a new
        // query, because this user's own setting was not switched off.
        platform::CloudContainer::setSyncFolder(otherFolder);
        settle();
        EXPECT_EQ(m_manager.baseUrl(), otherFolder);
        EXPECT_TRUE(m_manager.isQueryRunning());
    }

    TEST_F(iCloudManagerTest, ListsTheFilesTheQueryFoundWithTheirDates)
    {
        // Written in the order B, A, while the expected list is ordered by name.
        writeCloudFile("B.plist", "b", 200.0);
        writeCloudFile("A.plist", "a", 100.0);
        startQuery(m_manager);
        EXPECT_EQ(m_manager.cloudFiles(),
            (std::vector<iCloudManager::CloudFile> { { "A.plist", 100.0 }, { "B.plist", 200.0 } }));

        writeCloudFile("C.plist", "c", 300.0);
        // A file that appears while the query runs is listed once the query's batching interval
        // has passed.
        advance(iCloudManager::kQueryBatchingInterval);
        EXPECT_EQ(cloudFileNames(), (std::vector<std::string> { "A.plist", "B.plist", "C.plist" }));
    }

    TEST_F(iCloudManagerTest, RenamingAUserMovesExactlyThatUsersStoreFiles)
    {
        // The stores decide what a rename moves: a file must be named exactly the user's prefix
        // plus a store's file name. "_$_Anna_TextSizes.plist" and "_$_Ann_x_TextSizes.plist" look
        // close but match no such name, and "_$_Ann_Notes.txt" belongs to no store.
        addStore("TextSizes.plist");
        addStore("Bookmarks.plist");
        for (auto name : { "_$_Ann_TextSizes.plist", "_$_Ann_Bookmarks.plist", "_$_Anna_TextSizes.plist",
                 "_$_Ann_x_TextSizes.plist", "_$_Ann_Notes.txt", "TextSizes.plist" })
            writeCloudFile(name, name, 100.0);
        // Keeps the first pass from importing or exporting, so that the folder changes through the
        // rename alone.
        for (auto& store : m_stores)
            store->mode = iCloudSyncModeType::off;
        startQuery(m_manager);

        // Not followed by settle(): the files are expected to have moved when the call returns.
        m_manager.renameUserFiles("Ann", "Bob");

        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(m_documents))
            names.push_back(entry.path().filename().string());
        // A directory is listed in no fixed order. Sorting is by character code, where "_" comes
        // before "a", so the "_$_Ann_" names stand before "_$_Anna_".
        std::ranges::sort(names);
        EXPECT_EQ(names,
            (std::vector<std::string> { "TextSizes.plist", "_$_Ann_Notes.txt", "_$_Ann_x_TextSizes.plist",
                "_$_Anna_TextSizes.plist", "_$_Bob_Bookmarks.plist", "_$_Bob_TextSizes.plist" }));
        // The files were filled with their own old names, so the content shows which file was
        // moved here.
        EXPECT_EQ(cloudText("_$_Bob_TextSizes.plist"), "_$_Ann_TextSizes.plist");
    }

    TEST_F(iCloudManagerTest, NoFileIsTouchedWhileTenAccessesAreInProgress)
    {
        addStore("TextSizes.plist").mode = iCloudSyncModeType::off;
        writeCloudFile("_$_Ann_TextSizes.plist", "sizes", 100.0);
        writeCloudFile("Kept.plist", "cloud", 500.0);
        startQuery(m_manager);

        auto& limit = m_manager.fileAccessLimit();
        // Each held Access occupies one place until it is destroyed. Filling the vector takes them
        // all, so the next request gets nothing.
        std::vector<FileAccessLimit::Access> inProgress;
        for (int access = 0; access < iCloudManager::kMaximumFileAccesses; ++access)
            inProgress.push_back(limit.beginAccess().value());
        EXPECT_FALSE(limit.beginAccess());

        ::testing::internal::CaptureStdout();
        EXPECT_FALSE(read("Kept.plist"));
        EXPECT_FALSE(write("New.plist", "local"));
        bool deleted = false;
        m_manager.deleteFile("Kept.plist", [&] { deleted = true; });
        settle();
        m_manager.renameUserFiles("Ann", "Bob");
        auto output = ::testing::internal::GetCapturedStdout();

        EXPECT_TRUE(deleted) << "a skipped access still completes";
        EXPECT_EQ(cloudText("Kept.plist"), "cloud");
        EXPECT_FALSE(cloudText("New.plist"));
        EXPECT_EQ(cloudText("_$_Ann_TextSizes.plist"), "sizes");
        auto line = std::string(iCloudManager::kFileAccessError) + "\n";
        std::string expected;
        // Four accesses are refused, each with one line of output: the read, the write, the
        // deletion and the rename, which has a single store file to move.
        for (int skipped = 0; skipped < 4; ++skipped)
            expected += line;
        EXPECT_EQ(output, expected);
        // The date is read outside the limit.
        EXPECT_TRUE(modificationDate("Kept.plist"));
        // Equal to the maximum and not above it, so refused accesses are not left in the count.
        EXPECT_EQ(m_manager.waitingFileAccess(), iCloudManager::kMaximumFileAccesses);

        // Destroying one Access frees its place. The read then succeeds and gives the place back,
        // which is why the count ends one below the maximum.
        inProgress.pop_back();
        EXPECT_EQ(read("Kept.plist"), bytes("cloud"));
        EXPECT_EQ(m_manager.waitingFileAccess(), iCloudManager::kMaximumFileAccesses - 1);
    }

    // MARK: Passes

    TEST_F(iCloudManagerTest, ModeOnMovesTheNewerCopyByMoreThanFifteenSeconds)
    {
        // A missing cloud file counts as time 0, so a store at 16 is uploaded and one at 15 is
        // not. Cloud 110 against local 100 is within the margin and nothing moves; 116 against 100
        // differs by 16 and is imported. The last row is the same distance the other way round and
        // is exported.
        struct Case {
            std::string name;
            double local;
            std::optional<double> cloud;
            std::string expectedCloud; // "" for no cloud file
            std::optional<double> expectedImportTime;
        } cases[] = {
            { "NoCopyChanged.plist", 16.0, std::nullopt, "local", std::nullopt },
            { "NoCopyNeverChanged.plist", 15.0, std::nullopt, "", std::nullopt },
            { "CloudSlightlyNewer.plist", 100.0, 110.0, "cloud", std::nullopt },
            { "CloudNewer.plist", 100.0, 116.0, "cloud", 116.0 },
            { "StoreNewer.plist", 116.0, 100.0, "local", std::nullopt },
        };
        std::vector<FakeStore*> stores;
        for (const auto& entry : cases) {
            auto& store = addStore(entry.name);
            store.modified = entry.local;
            if (entry.cloud)
                writeCloudFile("_$_Ann_" + entry.name, "cloud", *entry.cloud);
            stores.push_back(&store);
        }

        startQuery(m_manager);

        for (std::size_t index = 0; index < std::size(cases); ++index) {
            const auto& entry = cases[index];
            const auto& store = *stores[index];
            SCOPED_TRACE(entry.name);
            EXPECT_EQ(cloudText("_$_Ann_" + entry.name).value_or(""), entry.expectedCloud);
            if (entry.expectedImportTime) {
                ASSERT_EQ(store.imports.size(), 1u);
                // Mode on replaces the store's content instead of merging, and the store takes
                // over the cloud copy's date. Without that date, the next pass would see a
                // difference again.
                EXPECT_FALSE(store.imports[0].merge);
                EXPECT_EQ(store.modified, *entry.expectedImportTime);
            } else {
                EXPECT_TRUE(store.imports.empty());
                EXPECT_EQ(store.modified, entry.local) << "an export keeps the store's time";
            }
            EXPECT_EQ(store.mode, iCloudSyncModeType::on);
        }
        EXPECT_TRUE(m_manager.canAccessCloudFiles()) << "the pass has ended";
    }

    TEST_F(iCloudManagerTest, OneTimeModesActOnceAndSwitchTheStoreOn)
    {
        // The dates point the other way, 5000 locally against 50 in the cloud. A comparison by
        // date would upload, so the import can only come from the mode.
        auto& replaceLocal = addStore("ReplaceLocal.plist");
        replaceLocal.mode = iCloudSyncModeType::replaceLocal;
        replaceLocal.modified = 5000.0;
        writeCloudFile("_$_Ann_ReplaceLocal.plist", "cloud", 50.0);

        // There is no cloud copy to take, so the store is handled as in mode on: 16 against 0
        // exceeds the margin and its content is uploaded.
        auto& replaceLocalWithoutCopy = addStore("ReplaceLocalNoCopy.plist");
        replaceLocalWithoutCopy.mode = iCloudSyncModeType::replaceLocal;
        replaceLocalWithoutCopy.modified = 16.0;

        // Again set against the dates: the cloud copy is far newer and mode on would import it.
        auto& replaceCloud = addStore("ReplaceCloud.plist");
        replaceCloud.mode = iCloudSyncModeType::replaceCloud;
        replaceCloud.modified = 100.0;
        writeCloudFile("_$_Ann_ReplaceCloud.plist", "cloud", 5000.0);

        // The single letters make the result readable: local "L" merged with cloud "C" gives "LC",
        // which is then uploaded.
        auto& merge = addStore("Merge.plist");
        merge.mode = iCloudSyncModeType::merge;
        merge.data = bytes("L");
        writeCloudFile("_$_Ann_Merge.plist", "C", 50.0);

        startQuery(m_manager);

        // The mode goes to off before the action and to on after it, so a one-time mode cannot act
        // twice. The store without a cloud copy is left out here, and just its final mode is
        // checked below.
        for (auto* store : { &replaceLocal, &replaceCloud, &merge }) {
            EXPECT_EQ(store->modeChanges, (std::vector { iCloudSyncModeType::off, iCloudSyncModeType::on }))
                << *store->fileName << " reads off while it acts";
        }
        EXPECT_TRUE(m_manager.canAccessCloudFiles());

        ASSERT_EQ(replaceLocal.imports.size(), 1u);
        EXPECT_FALSE(replaceLocal.imports[0].merge);
        EXPECT_EQ(replaceLocal.data, bytes("cloud"));
        EXPECT_EQ(replaceLocal.modified, 50.0) << "the older cloud copy wins all the same";

        EXPECT_EQ(cloudText("_$_Ann_ReplaceLocalNoCopy.plist"), "local") << "falls back to the date comparison";

        EXPECT_EQ(cloudText("_$_Ann_ReplaceCloud.plist"), "local") << "the newer cloud copy is overwritten";
        // After these one-time uploads the store takes the date of the written cloud file, whereas
        // an ordinary export in mode on keeps the store's own.
        EXPECT_EQ(replaceCloud.modified, cloudTime("_$_Ann_ReplaceCloud.plist"));

        ASSERT_EQ(merge.imports.size(), 1u);
        EXPECT_TRUE(merge.imports[0].merge);
        EXPECT_EQ(cloudText("_$_Ann_Merge.plist"), "LC") << "the merged content is uploaded";
        EXPECT_EQ(merge.modified, cloudTime("_$_Ann_Merge.plist"));

        for (auto& store : m_stores)
            EXPECT_EQ(store->mode, iCloudSyncModeType::on) << *store->fileName;
    }

    TEST_F(iCloudManagerTest, ABurstOfReportsLeadsToOnePassThreeSecondsAfterTheFirst)
    {
        auto& store = addStore("Counted.plist");
        startQuery(m_manager);
        // The pass that follows the start of the query accounts for the first comparison; later
        // counts build on it.
        ASSERT_EQ(store.comparisons, 1);
        platform::Notification update { std::string(platform::CloudContainerQuery::kDidUpdateNotification), {}, {} };

        // The first report starts the three seconds. The second, one second later, neither extends
        // the wait nor queues another pass: at 2.5 seconds nothing has run, at 3.0 the pass runs,
        // and five more seconds bring no further one.
        m_manager.didReceiveQueryNotification(update);
        settle();
        EXPECT_TRUE(m_manager.hasPendingSync());
        advance(1.0);
        m_manager.didReceiveQueryNotification(update);
        advance(1.5);
        EXPECT_EQ(store.comparisons, 1);
        advance(0.5);
        EXPECT_EQ(store.comparisons, 2);
        EXPECT_FALSE(m_manager.hasPendingSync());
        advance(5.0);
        EXPECT_EQ(store.comparisons, 2);
    }

    TEST_F(iCloudManagerTest, NoPassStartsWhileAWriteIsPending)
    {
        auto& store = addStore("Store.plist");
        store.modified = now();
        startQuery(m_manager);
        ASSERT_EQ(store.comparisons, 1);

        // Not settled yet, so this write is still pending when sync() is called.
        m_manager.writeData(bytes("x"), "Other.plist");
        m_manager.sync();
        EXPECT_TRUE(m_manager.canAccessCloudFiles()) << "a refused pass leaves access as it was";
        settle();
        // The refused pass is dropped rather than kept for later; finishing the write does not
        // start it. Another call to sync() is needed.
        EXPECT_EQ(store.comparisons, 1);

        m_manager.sync();
        settle();
        EXPECT_EQ(store.comparisons, 2) << "the next try runs";
    }

    TEST_F(iCloudManagerTest, APassOfStoresThatAreOffEndsAtOnce)
    {
        auto& store = addStore("Off.plist");
        store.mode = iCloudSyncModeType::off;
        // Recent enough to be uploaded in mode on, as there is no cloud copy. The file missing
        // afterwards is therefore due to the mode.
        store.modified = now();
        startQuery(m_manager);
        EXPECT_TRUE(m_manager.canAccessCloudFiles());
        EXPECT_FALSE(cloudText("_$_Ann_Off.plist"));
        // A store that is off is not even compared, and a pass with nothing to do must still end
        // and leave cloud access open.
        EXPECT_EQ(store.comparisons, 0);
    }

    TEST_F(iCloudManagerTest, AStoreWithFilesOfItsOwnReadsTheOnesItAsksFor)
    {
        auto& tabs = addStore("Mine.VuredUvarazTabs");
        // The second name has no file in the cloud. It is passed over without an import and does
        // not stop the other one from being read.
        tabs.filesToImport = std::vector<std::string> { "Other.VuredUvarazTabs", "Gone.VuredUvarazTabs" };
        writeCloudFile("Other.VuredUvarazTabs", "tabs", 100.0);
        writeCloudFile("Mine.VuredUvarazTabs", "mine", 100.0);

        startQuery(m_manager);

        // The store is offered the cloud names without a user prefix and including its own file,
        // so leaving that one out is up to the store.
        EXPECT_EQ(tabs.offeredNames, (std::vector<std::string> { "Mine.VuredUvarazTabs", "Other.VuredUvarazTabs" }));
        ASSERT_EQ(tabs.importedFiles.size(), 1u);
        EXPECT_EQ(tabs.importedFiles[0].first, "Other.VuredUvarazTabs");
        EXPECT_EQ(tabs.importedFiles[0].second, bytes("tabs"));
        // Such files arrive one by one with their names; the import of a store's single file is
        // not used for them.
        EXPECT_TRUE(tabs.imports.empty());
    }

} // namespace

} // namespace vu::test
