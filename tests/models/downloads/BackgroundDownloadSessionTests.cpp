/*
 * Follows a download through events that its manager does not live to see: a logout, a vanished
 * folder, a killed process and a quit. The test server holds its answer after a given number of
 * bytes, so each test waits until those have arrived, causes the event and then lets the rest
 * come. When no manager listens, the finished file is filed through the index stored in the
 * downloads folder, and the tests read that index and the file's hash. The killed tests run this
 * same program a second time as a child process.
 */
#include "DownloadEngineTest.h"

#include "foundation/locale/LocalizedString.h"
#include "platform/net/URLSession.h"
#include "platform/net/URLSessionDownloadTask.h"

#include <csignal>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

using namespace vu;

namespace {

// The parent passes its data root, the address and the number of a pipe to the child through these
// variables. The child's test is skipped when the first one is not set.
constexpr const char* kChildRootVariable = "VU_DOWNLOAD_CHILD_ROOT";
constexpr const char* kChildURLVariable = "VU_DOWNLOAD_CHILD_URL";
constexpr const char* kChildPipeVariable = "VU_DOWNLOAD_CHILD_PIPE";
// 24 MiB in all, of which the server sends 6 MiB before it holds, so a large part is still to come
// when the child is killed.
constexpr std::uint64_t kKilledBodySize = 24 << 20;
constexpr std::uint64_t kKilledHold = 6 << 20;

class BackgroundDownloadSessionTest : public vu::test::DownloadEngineTest {
protected:
    std::shared_ptr<Download> startDownload(const std::string& url)
    {
        manager().startURLDownload(platform::URL::create(url), std::nullopt, std::nullopt, {});
        // The new download is the last entry of the root folder.
        return root()->files().back();
    }
    // Logs the user out and lets the logout finish: the manager and its folders are gone.
    void logoutAndSettle()
    {
        user().logout();
        vu::test::settle();
        ASSERT_FALSE(user().hasDownloadManager());
        // With no listener left, the end of the transfer has to be filed without a manager.
        ASSERT_TRUE(BackgroundDownloadSession::shared().listeners().empty());
    }

    vu::test::DownloadTestServer m_server;
};

TEST_F(BackgroundDownloadSessionTest, AFinishedTransferOfAUserWhoLoggedOutIsFiledIntoTheIndex)
{
    login(user());
    auto folder = downloads();
    // The server stops after 1000 bytes until release() is called, which leaves time to log out
    // while the transfer is still under way.
    startDownload(m_server.url("/bytes/300000/report.pdf?hold=1000&disposition=quoted"));
    ASSERT_TRUE(vu::test::runUntil([&] { return root()->files().back()->currentSize() >= 1000; }));
    logoutAndSettle();
    // Takes the name that the download would get. The file appears only after the transfer began,
    // so the clash has to be noticed when the download is filed.
    writeFile(folder / "report one.pdf", "mine");

    m_server.release();
    ASSERT_TRUE(waitForFiledRecord(folder));
    auto record = indexRecords(folder)[0];
    // The number goes before the extension, and the user's own file must keep its text, as checked
    // below.
    EXPECT_EQ(platform::find(record, "name")->stringValue(), "report one.2.pdf");
    EXPECT_TRUE(platform::find(record, "finished")->boolValue());
    EXPECT_EQ(readText(folder / "report one.pdf"), "mine");
    EXPECT_EQ(fileSHA256(folder / "report one.2.pdf"), vu::test::DownloadTestServer::bodySHA256(300000));

    login(user());
    auto files = root()->files();
    // Searched by name, since the position of the entry in the list read anew is not what this
    // test is about.
    auto entry = std::ranges::find_if(files, [](const auto& file) { return file->name() == "report one.2.pdf"; });
    ASSERT_NE(entry, files.end());
    EXPECT_EQ((*entry)->state(), Download::State::finished);
}

TEST_F(BackgroundDownloadSessionTest, AFailedTransferOfAUserWhoLoggedOutStaysAFailedDownloadOfItsAddress)
{
    login(user());
    auto folder = downloads();
    // The hold leaves time for the logout; after the release the answer breaks off at 2000 of its
    // 300000 bytes.
    startDownload(m_server.url("/bytes/300000/a.bin?hold=1000&drop=2000"));
    ASSERT_TRUE(vu::test::runUntil([&] { return root()->files().back()->currentSize() >= 1000; }));
    logoutAndSettle();
    m_server.release();
    ASSERT_TRUE(waitForFiledRecord(folder));
    auto record = indexRecords(folder)[0];
    EXPECT_TRUE(platform::find(record, "error"));
    EXPECT_FALSE(platform::find(record, "finished")->boolValue());
    // Nothing is kept to continue from, so the address is all that a new attempt can start with.
    EXPECT_FALSE(platform::find(record, "resumeData"));
    EXPECT_TRUE(platform::find(record, "url"));

    login(user());
    EXPECT_EQ(root()->files().back()->state(), Download::State::failed);
}

// The folder of the downloads went away (a disk taken out) while the transfer ran: the download
// fails and says why, nothing announces it finished, and no copy of it stays among the temporaries.
TEST_F(BackgroundDownloadSessionTest, AFileWhoseFolderWentAwayFailsItsDownloadAndLeavesNoTemporary)
{
    login(user());
    auto entry = startDownload(m_server.url("/bytes/300000/report.pdf?hold=1000"));
    ASSERT_TRUE(vu::test::runUntil([&] { return entry->currentSize() >= 1000; }));
    // The transfer is still held at this point, so the folder is already gone when the finished
    // file has to be moved into it.
    std::filesystem::remove_all(downloads());

    m_server.release();
    ASSERT_TRUE(waitUntilIdle(*entry));
    EXPECT_EQ(entry->state(), Download::State::failed);
    EXPECT_EQ(entry->error(), "The file could not be saved. (No such file or directory)");
    // All bytes arrived, which shows that saving failed and not the transfer.
    EXPECT_EQ(entry->currentSize(), 300000);
    // Gives a late notification the chance to arrive before the list is searched for one.
    vu::test::settle();
    for (const auto& notification : m_notifications.added)
        EXPECT_NE(notification.body, localizedString("DownloadHasFinished"));
    // Temporary copies end in .dl. The whole data root is searched, so the check does not depend
    // on where they are kept.
    for (const auto& item : std::filesystem::recursive_directory_iterator(m_root.path()))
        EXPECT_NE(item.path().extension(), ".dl") << item.path();
}

TEST_F(BackgroundDownloadSessionTest, ATransferThatEndsWhileNoManagerListensTakesTheLabelAndFolderOfItsRule)
{
    login(user());
    root()->createSubfolder("Archive");
    setLabelAndFolderRule(2, "Archive");
    startDownload(m_server.url("/bytes/300000/parts.bin?hold=1000"));
    ASSERT_TRUE(vu::test::runUntil([&] { return root()->files().back()->currentSize() >= 1000; }));
    // The user stays logged in, but the manager no longer listens, so the rule must be applied by
    // the code that files the transfer without it.
    manager().deactivate();
    m_server.release();
    ASSERT_TRUE(vu::test::runUntil([&] { return std::filesystem::exists(downloads() / "Archive" / "parts.bin"); }));
    // The subfolder is opened by itself, because the label has to be in the record filed there.
    auto archive = DownloadFolder::open(&user(), downloads() / "Archive", false);
    ASSERT_EQ(archive->files().size(), 1u);
    EXPECT_EQ(archive->files()[0]->label(), 2);
    EXPECT_EQ(fileSHA256(downloads() / "Archive" / "parts.bin"), vu::test::DownloadTestServer::bodySHA256(300000));
}

TEST_F(BackgroundDownloadSessionTest, OnlyTheFirstUserWhoseIndexNamesTheTaskTakesIt)
{
    auto& admin = UserManager::shared().adminUser();
    // The task is not resumed here. It serves only for its identifier, and the events are handed
    // in by hand below.
    auto task = BackgroundDownloadSession::shared().urlSession()->downloadTask(
        platform::URLRequest(*platform::URL::create(m_server.url("/x"))));
    auto identifier = static_cast<std::int64_t>(task->taskIdentifier());
    platform::Array records { platform::Value(
        platform::Dictionary { { "name", "got.bin" }, { "identifier", identifier }, { "finished", false } }) };
    auto adminFolder = *admin.downloadsFolderURL();
    // Ann lists it; the administrator, first in order, lists another task.
    platform::writePropertyListFile(downloads() / DownloadFolder::kIndexFileName, platform::Value(records));
    // One higher than the task's identifier, so this record cannot match by accident.
    platform::writePropertyListFile(adminFolder / DownloadFolder::kIndexFileName,
        platform::Value(platform::Array {
            platform::Value(platform::Dictionary { { "name", "x" }, { "identifier", identifier + 1 } }) }));
    // Plays the part of the finished temporary file that is handed over for filing.
    auto kept = m_root / "kept.dl";
    writeFile(kept, "payload");

    bool taken = false;
    std::vector<std::string> asked;
    // Visits the users in order and passes "taken" by reference. The user whose index names the
    // task sets it, and everyone after that is skipped without being asked.
    UserManager::shared().forEachUser([&](User& candidate) {
        if (taken)
            return;
        asked.push_back(candidate.id());
        DownloadManager::fileBackgroundTaskEvent(
            candidate, taken, *task, kept, std::nullopt, std::nullopt, identifier, std::nullopt);
    });
    EXPECT_TRUE(taken);
    EXPECT_EQ(asked.back(), user().id());
    EXPECT_EQ(readText(downloads() / "got.bin"), "payload");
    // The administrator was asked first but did not take the task, so this record must be
    // unchanged.
    EXPECT_EQ(platform::find(indexRecords(adminFolder)[0], "identifier")->integerValue(), identifier + 1);
    task->cancel();
}

// MARK: - Killed and started again

// The engine of the child process: starts the parent's download and reports once half of what the
// server sends before its hold has arrived; then runs until it is killed.
TEST(DownloadKilledChild, RunsTheEngineUntilKilled)
{
    // In an ordinary run the variable is not set and the test skips itself; only a child started
    // by runChildUntilHalfway goes on.
    const char* rootText = std::getenv(kChildRootVariable);
    if (!rootText)
        GTEST_SKIP() << "Started by the kill tests only";
    // Uses the parent's data root, so that the parent later finds on disk what this process left
    // behind.
    vu::test::installEngineRoot(rootText);
    auto& admin = UserManager::shared().adminUser();
    admin.loginExclusively("W");
    admin.downloadManager().startURLDownload(
        platform::URL::create(std::getenv(kChildURLVariable)), std::nullopt, std::nullopt, {});
    auto entry = admin.downloadManager().rootFolder()->files().back();
    ASSERT_TRUE(vu::test::runUntil([&] { return entry->currentSize() >= static_cast<std::int64_t>(kKilledHold); }));
    int pipe = std::atoi(std::getenv(kChildPipeVariable));
    char ready = 1;
    // One byte is the whole message. The parent waits in read() for it and then kills this
    // process.
    ASSERT_EQ(::write(pipe, &ready, 1), 1);
    // The condition never holds, so the engine keeps running until the kill. The limit lets a
    // child whose parent has gone end by itself.
    vu::test::runUntil([] { return false; }, 600);
}

class KilledDownloadTest : public vu::test::DownloadEngineTest {
protected:
    // The test program again, running only the child's test, with the data root and the address.
    ::testing::AssertionResult runChildUntilHalfway(const std::string& url)
    {
        int ends[2];
        if (::pipe(ends) != 0)
            return ::testing::AssertionFailure() << "no pipe";
        pid_t child = ::fork();
        // The child drops the shard variables, which could otherwise assign its only test to
        // another shard. The pipe's write end stays open across execl, as pipe() sets no
        // close-on-exec flag, so its number is still valid in the new program.
        if (child == 0) {
            ::close(ends[0]);
            ::unsetenv("GTEST_TOTAL_SHARDS");
            ::unsetenv("GTEST_SHARD_INDEX");
            ::setenv(kChildRootVariable, m_root.path().c_str(), 1);
            ::setenv(kChildURLVariable, url.c_str(), 1);
            ::setenv(kChildPipeVariable, std::to_string(ends[1]).c_str(), 1);
            ::execl("/proc/self/exe", "test_downloads_engine", "--gtest_filter=DownloadKilledChild.*", nullptr);
            // Reached only when execl fails. _Exit leaves without running the exit handlers copied
            // from the parent.
            std::_Exit(127);
        }
        ::close(ends[1]);
        // The parent has closed its own write end, so read() returns 0 if the child ends without
        // reporting. Otherwise it would wait forever.
        char ready = 0;
        bool reported = ::read(ends[0], &ready, 1) == 1;
        ::close(ends[0]);
        ::kill(child, SIGKILL);
        // Waits until the child is really gone, so that two processes do not work on the same data
        // root. The status is not looked at, because a kill is the expected end.
        int status = 0;
        ::waitpid(child, &status, 0);
        if (!reported)
            return ::testing::AssertionFailure() << "the child stopped before half the body arrived";
        return ::testing::AssertionSuccess();
    }
    std::string killedURL() const
    {
        return m_server.url(fmt::format("/bytes/{}/big.bin?hold={}", kKilledBodySize, kKilledHold));
    }
    // Shows that the file was continued and not fetched anew. There must be exactly two requests,
    // the child's without a range and one after the restart with a range that starts past 0. The
    // hash then covers the seam between the two parts.
    void expectResumedWhole(const std::filesystem::path& file)
    {
        EXPECT_EQ(fileSHA256(file), vu::test::DownloadTestServer::bodySHA256(kKilledBodySize));
        auto requests = m_server.requests();
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(requests[0].range, std::nullopt);
        ASSERT_TRUE(requests[1].range);
        EXPECT_TRUE(requests[1].range->starts_with("bytes="));
        EXPECT_NE(*requests[1].range, "bytes=0-");
        // If-Range asks for the remaining part only if the file on the server is still the same,
        // so that parts of two versions are not joined.
        EXPECT_EQ(requests[1].ifRange, vu::test::DownloadTestServer::entityTag(kKilledBodySize));
    }

    vu::test::DownloadTestServer m_server;
};

TEST_F(KilledDownloadTest, ALoginAfterTheRestartFindsTheTaskAgainAndItEndsWhole)
{
    ASSERT_TRUE(runChildUntilHalfway(killedURL()));
    auto& admin = UserManager::shared().adminUser();
    // The child downloaded as the administrator, so that is the user to log in here, not the
    // fixture's own.
    login(admin);
    auto entry = admin.downloadManager().rootFolder()->files().back();
    // No resume is requested: the login alone has to bring the task and its entry together again.
    ASSERT_TRUE(vu::test::runUntil([&] { return entry->state() == Download::State::finished; }));
    EXPECT_EQ(entry->name(), "big.bin");
    expectResumedWhole(*admin.downloadsFolderURL() / "big.bin");
}

// The administrator was logged in when the child was killed, and its record says so: it files the
// transfer through its own list, created for it.
TEST_F(KilledDownloadTest, BeforeAnyLoginTheFinishedTransferIsFiledForItsOwner)
{
    ASSERT_TRUE(runChildUntilHalfway(killedURL()));
    auto& admin = UserManager::shared().adminUser();
    auto folder = *admin.downloadsFolderURL();
    // Creating the shared session is all that happens here. Nobody logs in, so the session has to
    // find the interrupted transfer and its owner by itself.
    BackgroundDownloadSession::shared();
    ASSERT_TRUE(waitForFiledRecord(folder));
    auto records = indexRecords(folder);
    // The unfinished record left by the child must be completed in place, not joined by a second
    // one.
    ASSERT_EQ(records.size(), 1u) << records.size();
    EXPECT_TRUE(platform::find(records[0], "finished")->boolValue());
    EXPECT_EQ(platform::find(records[0], "name")->stringValue(), "big.bin");
    expectResumedWhole(folder / "big.bin");
}

// MARK: - Quit and started again

// A quit is a stop that keeps what arrived: the next start shows the entry stopped with its bytes,
// and ▶ goes on into the same file where the server takes ranges, else starts again, under the
// entry's own name either way.
struct QuitCase {
    // Added to the end of the address, after the hold parameter, so it is either empty or starts
    // with an ampersand.
    const char* query;
    bool serverTakesRanges;
};

// Builds on the session tests for startDownload and the server, and adds the parameter.
class QuitDownloadTest : public BackgroundDownloadSessionTest, public ::testing::WithParamInterface<QuitCase> { };

TEST_P(QuitDownloadTest, TheNextStartShowsWhatArrivedAndPlayGoesOnUnderTheEntrysName)
{
    // 4 MiB with a hold after 1 MiB, so a continued download has to ask for "bytes=1048576-".
    constexpr std::uint64_t size = 4 << 20;
    constexpr std::uint64_t hold = 1 << 20;
    login(user());
    auto url = m_server.url(fmt::format("/bytes/{}/slow.bin?hold={}{}", size, hold, GetParam().query));
    auto entry = startDownload(url);
    ASSERT_TRUE(vu::test::runUntil([&] { return entry->currentSize() >= static_cast<std::int64_t>(hold); }));

    bool stopped = false;
    // Stopping takes time and reports through the callback; the entry and the index are looked at
    // only after that.
    manager().stopRunningDownloads([&] { stopped = true; });
    ASSERT_TRUE(vu::test::runUntil([&] { return stopped; }));
    // The held answer ends; a whole body asked for again is not held.
    m_server.release();
    m_server.release();
    EXPECT_FALSE(entry->isRunning());
    // Data to resume from is kept only if the server takes ranges. What arrived is recorded in
    // both cases, as the next checks show.
    EXPECT_EQ(entry->resumeData().has_value(), GetParam().serverTakesRanges);
    auto records = indexRecords(downloads());
    ASSERT_EQ(records.size(), 1u);
    EXPECT_GE(recordInteger(records[0], "currentSize").value_or(0), static_cast<std::int64_t>(hold)) << "what arrived is stored";
    EXPECT_EQ(recordInteger(records[0], "totalSize"), static_cast<std::int64_t>(size));

    // The next start: the stores and the session are made anew from what is on disk.
    entry.reset();
    bool released = false;
    user().releaseStores([&] { released = true; });
    ASSERT_TRUE(vu::test::runUntil([&] { return released; }));
    // Replaced only after the stores have reported their release, so that the old ones are done
    // with the old session.
    BackgroundDownloadSession::resetShared();
    vu::test::settle();
    login(user());
    ASSERT_EQ(root()->files().size(), 1u);
    auto again = root()->files().front();
    // Neither running nor finished means stopped: the login must not start the download by itself.
    EXPECT_FALSE(again->isRunning() || again->isDownloadFinished());
    EXPECT_GE(again->currentSize(), static_cast<std::int64_t>(hold)) << "shown with what had arrived, not 0/0 B";
    EXPECT_EQ(again->totalSize(), static_cast<std::int64_t>(size));

    manager().resumeDownload(*again);
    ASSERT_TRUE(vu::test::runUntil([&] { return again->state() == Download::State::finished; }));
    EXPECT_EQ(again->name(), "slow.bin");
    EXPECT_EQ(fileSHA256(downloads() / "slow.bin"), vu::test::DownloadTestServer::bodySHA256(size));
    // The partial file already has this name, and it must not count as a clash that gives the
    // download a numbered one.
    EXPECT_FALSE(std::filesystem::exists(downloads() / "slow.2.bin"));
    auto requests = m_server.requests();
    // One request from before the quit and one from resuming, in both cases; the range of the
    // second tells continuing from starting again.
    ASSERT_EQ(requests.size(), 2u);
    if (GetParam().serverTakesRanges)
        EXPECT_EQ(requests[1].range, fmt::format("bytes={}-", hold)) << "goes on from what arrived";
    else
        EXPECT_EQ(requests[1].range, std::nullopt) << "starts again";
}

// The first case uses the server's normal answer with ranges, the second switches them off through
// the address.
INSTANTIATE_TEST_SUITE_P(RangesOrNot, QuitDownloadTest,
    ::testing::Values(QuitCase { "", true }, QuitCase { "&noranges=1", false }));

} // namespace
