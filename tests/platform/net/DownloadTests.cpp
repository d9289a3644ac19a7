/*
 * Runs downloads against scripted servers that stop partway, and checks that the rest is fetched,
 * started over or cleaned away. A server sends part of a known body, the delegate records progress
 * and completion, and the test then cancels, resumes from resume data or makes the background
 * session again. The request heads each script collects show where the client asked to continue.
 * Since the client's work is asynchronous, the tests wait for a recorded state before acting on
 * it. The background tests rely on records in a folder, which a later session with the same
 * identifier and folder picks up.
 */
#include "platform/foundation/PropertyList.h"
#include "platform/net/BackgroundTaskStore.h"
#include "platform/net/URLError.h"
#include "platform/net/URLSession.h"
#include "support/RecordingDelegate.h"
#include "support/TemporaryFolder.h"
#include "support/TestServers.h"

#include <gtest/gtest.h>

#include <charconv>
#include <chrono>
#include <filesystem>

using namespace platform;
using vu::test::RawServer;
using vu::test::RecordingDelegate;
using vu::test::runUntil;

namespace {

// Counting numbers joined by commas, so a part written at a wrong offset would not match. The loop
// ends at exactly 200000 bytes: the numbers below 10000 take 48890, and 25185 more of six bytes
// each take the other 151110.
const std::string kBody = [] {
    std::string body;
    for (int index = 0; body.size() < 200000; ++index)
        body += std::to_string(index) + ",";
    return body;
}();

URLRequest downloadRequest(const std::string& address)
{
    return URLRequest(URL::create(address).value());
}

// Finds the first byte a request asks for, or nothing when it has no such header. For "Range:
// bytes=70000-" the parse stops at the dash and gives 70000.
std::optional<std::size_t> rangeStart(const std::string& head)
{
    auto position = head.find("Range: bytes=");
    if (position == std::string::npos)
        return std::nullopt;
    std::size_t start = 0;
    // 13 is the length of "Range: bytes=", so parsing begins at the first digit.
    std::from_chars(head.data() + position + 13, head.data() + head.size(), start);
    return start;
}

// Serves kBody with an ETag. The first connection is cut after `cutAt` bytes; later ones
// honour a Range request unless `ignoresRange`.
RawServer::Script resumableServer(std::size_t cutAt, bool ignoresRange, std::vector<std::string>& heads)
{
    // The script outlives this call, so the two settings are copied. `heads` is held by reference
    // and must outlive the server, which is why the tests declare it first.
    return [cutAt, ignoresRange, &heads](RawServer::Connection& connection, int index) {
        heads.push_back(connection.request);
        auto start = rangeStart(connection.request);
        // Part of the body is sent just when the client also names the ETag it began with; a
        // request failing one of these conditions gets a full 200 answer.
        if (index > 0 && start && !ignoresRange && connection.request.find("If-Range: \"v1\"") != std::string::npos) {
            // With a start of 70000 this says "bytes 70000-199999/200000" and a length of 130000.
            connection.send("HTTP/1.1 206 Partial Content\r\nETag: \"v1\"\r\nContent-Range: bytes " + std::to_string(*start) + "-"
                + std::to_string(kBody.size() - 1) + "/" + std::to_string(kBody.size()) + "\r\nContent-Length: "
                + std::to_string(kBody.size() - *start) + "\r\n\r\n" + kBody.substr(*start));
            return;
        }
        // The length promises the whole body even when the first connection gets `cutAt` bytes of
        // it, so the client can tell that the rest is missing.
        std::string head = "HTTP/1.1 200 OK\r\nETag: \"v1\"\r\nContent-Length: " + std::to_string(kBody.size()) + "\r\n\r\n";
        connection.send(head + (index == 0 ? kBody.substr(0, cutAt) : kBody));
    };
}

} // namespace

TEST(URLSessionDownloadTask, ResumesACutDownloadWithARangeRequest)
{
    vu::test::TemporaryFolder folder;
    std::vector<std::string> heads;
    RawServer server(resumableServer(70000, false, heads));
    auto configuration = URLSessionConfiguration::ephemeral();
    configuration.setDownloadsFolder(folder.path());
    auto delegate = std::make_shared<RecordingDelegate>();
    auto session = URLSession::create(configuration, delegate);

    auto first = session->downloadTask(downloadRequest(server.url("/file.bin")));
    first->resume();
    ASSERT_TRUE(runUntil([&] { return delegate->completed; }));
    ASSERT_TRUE(delegate->error);
    EXPECT_TRUE(isURLError(*delegate->error, URLErrorCode::NetworkConnectionLost)) << delegate->error->message;
    ASSERT_TRUE(first->resumeData());

    // Still true from the first task; without the reset the wait below would end at once, before
    // the resumed task had done anything.
    delegate->completed = false;
    session->downloadTask(*first->resumeData())->resume();
    ASSERT_TRUE(runUntil([&] { return delegate->completed; }));
    EXPECT_FALSE(delegate->error);
    EXPECT_EQ(delegate->resumedAtOffset, 70000);
    ASSERT_TRUE(delegate->downloadedFile);
    EXPECT_TRUE(*delegate->downloadedFile == kBody) << "the two parts make the whole body";
    // The total counts the 70000 bytes from before the cut too, not just the 130000 fetched now.
    EXPECT_EQ(delegate->lastTotalWritten, static_cast<std::int64_t>(kBody.size()));
    // The second request itself is checked, as a whole file alone would not prove that the first
    // part was not fetched again.
    EXPECT_EQ(rangeStart(heads.at(1)), 70000u);
    EXPECT_TRUE(std::filesystem::is_empty(folder.path())) << "the delivered file is removed after the delegate saw it";
}

TEST(URLSessionDownloadTask, StartsOverWhenTheServerIgnoresTheRange)
{
    vu::test::TemporaryFolder folder;
    std::vector<std::string> heads;
    // `true` makes the second connection answer 200 with the whole body although a range was asked
    // for.
    RawServer server(resumableServer(50000, true, heads));
    auto configuration = URLSessionConfiguration::ephemeral();
    configuration.setDownloadsFolder(folder.path());
    auto delegate = std::make_shared<RecordingDelegate>();
    auto session = URLSession::create(configuration, delegate);

    auto first = session->downloadTask(downloadRequest(server.url("/file.bin")));
    first->resume();
    ASSERT_TRUE(runUntil([&] { return delegate->completed; }));
    ASSERT_TRUE(first->resumeData());
    delegate->completed = false;
    session->downloadTask(*first->resumeData())->resume();
    ASSERT_TRUE(runUntil([&] { return delegate->completed; }));
    EXPECT_FALSE(delegate->error);
    // The 50000 bytes already held must be dropped. Adding the full answer after them would give
    // 250000 bytes.
    EXPECT_EQ(delegate->resumedAtOffset, 0);
    EXPECT_TRUE(delegate->downloadedFile && *delegate->downloadedFile == kBody);
}

TEST(URLSessionDownloadTask, CancelProducesResumeDataThatContinues)
{
    vu::test::TemporaryFolder folder;
    std::vector<std::string> heads;
    RawServer server([&](RawServer::Connection& connection, int index) {
        heads.push_back(connection.request);
        if (index == 0) {
            // Names a date and no ETag, so the resumed request has to use Last-Modified as its
            // validator.
            connection.send("HTTP/1.1 200 OK\r\nLast-Modified: Mon, 01 Jan 2024 00:00:00 GMT\r\nContent-Length: "
                + std::to_string(kBody.size()) + "\r\n\r\n" + kBody.substr(0, 1000));
            // Keeps the connection open after 1000 bytes; returning here would cut it, and the
            // task would fail before it could be cancelled.
            server.waitForRelease();
            return;
        }
        auto start = rangeStart(connection.request).value_or(0);
        connection.send("HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " + std::to_string(start) + "-"
            + std::to_string(kBody.size() - 1) + "/" + std::to_string(kBody.size()) + "\r\nContent-Length: "
            + std::to_string(kBody.size() - start) + "\r\n\r\n" + kBody.substr(start));
    });
    auto configuration = URLSessionConfiguration::ephemeral();
    configuration.setDownloadsFolder(folder.path());
    auto delegate = std::make_shared<RecordingDelegate>();
    auto session = URLSession::create(configuration, delegate);

    auto task = session->downloadTask(downloadRequest(server.url("/big")));
    task->resume();
    // Cancelling waits until the 1000 bytes are counted, so there is a part to continue from.
    ASSERT_TRUE(runUntil([&] { return delegate->lastTotalWritten == 1000; }));
    std::optional<Data> resumeData;
    bool produced = false;
    task->cancelByProducingResumeData([&](std::optional<Data> data) {
        resumeData = std::move(data);
        produced = true;
    });
    server.release();
    // The callback and the delegate's completion are separate events, so the test waits for both
    // and assumes no order between them.
    ASSERT_TRUE(runUntil([&] { return produced && delegate->completed; }));
    ASSERT_TRUE(resumeData);
    // The delegate is still told of a cancellation, even though resume data was produced.
    EXPECT_TRUE(isURLError(*delegate->error, URLErrorCode::Cancelled));

    delegate->completed = false;
    session->downloadTask(*resumeData)->resume();
    ASSERT_TRUE(runUntil([&] { return delegate->completed; }));
    EXPECT_FALSE(delegate->error);
    EXPECT_TRUE(delegate->downloadedFile && *delegate->downloadedFile == kBody);
    // The date must come back exactly as the server wrote it.
    EXPECT_NE(heads.at(1).find("If-Range: Mon, 01 Jan 2024 00:00:00 GMT"), std::string::npos);
}

// A cancelled download leaves no file behind, though the server named a validator that resume data
// would use: the file goes once the network thread has written the last of it.
TEST(URLSessionDownloadTask, ACancelledDownloadLeavesNoFile)
{
    vu::test::TemporaryFolder folder;
    RawServer server([&](RawServer::Connection& connection, int) {
        connection.send("HTTP/1.1 200 OK\r\nETag: \"v1\"\r\nContent-Length: " + std::to_string(kBody.size()) + "\r\n\r\n"
            + kBody.substr(0, 40000));
        server.waitForRelease();
    });
    auto configuration = URLSessionConfiguration::ephemeral();
    configuration.setDownloadsFolder(folder.path());
    auto delegate = std::make_shared<RecordingDelegate>();
    auto session = URLSession::create(configuration, delegate);

    auto task = session->downloadTask(downloadRequest(server.url("/big")));
    task->resume();
    ASSERT_TRUE(runUntil([&] { return delegate->lastTotalWritten == 40000; }));
    task->cancel();
    ASSERT_TRUE(runUntil([&] { return delegate->completed; }));
    // Released after the completion was seen, so the task ended through cancel() and not because
    // the server let the connection go.
    server.release();
    ASSERT_TRUE(delegate->error);
    EXPECT_TRUE(isURLError(*delegate->error, URLErrorCode::Cancelled));
    // Plain cancel() offers no resume data, in contrast to cancelByProducingResumeData(), so
    // nothing would need the partial file.
    EXPECT_FALSE(task->resumeData());
    // Checked without waiting: the file must be gone by the time completion is reported.
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

// The download's file goes though its session and task went before the network thread let go of it.
TEST(URLSessionDownloadTask, TheFileOfADownloadCancelledAsItsSessionGoesIsRemoved)
{
    vu::test::TemporaryFolder folder;
    RawServer server([&](RawServer::Connection& connection, int) {
        connection.send("HTTP/1.1 200 OK\r\nETag: \"v1\"\r\nContent-Length: " + std::to_string(kBody.size()) + "\r\n\r\n"
            + kBody.substr(0, 40000));
        server.waitForRelease();
    });
    {
        auto configuration = URLSessionConfiguration::ephemeral();
        configuration.setDownloadsFolder(folder.path());
        auto delegate = std::make_shared<RecordingDelegate>();
        auto session = URLSession::create(configuration, delegate);
        auto task = session->downloadTask(downloadRequest(server.url("/big")));
        task->resume();
        ASSERT_TRUE(runUntil([&] { return delegate->lastTotalWritten == 40000; }));
        // The scope ends right after this, so delegate, session and task are released without a
        // wait for the completion.
        task->cancel();
    }
    // With no delegate left to report it, the folder itself is watched. The server still holds the
    // connection, so the removal cannot depend on its end.
    EXPECT_TRUE(runUntil([&] { return std::filesystem::is_empty(folder.path()); }));
    server.release();
}

TEST(BackgroundSession, ItsStoreRemovesTheTemporariesOfKilledSavesWhenItOpens)
{
    vu::test::TemporaryFolder folder;
    // This store is a temporary that supplies the folder's path and is gone after the statement,
    // so the one below opens the folder anew with the stray file in it.
    auto stray = BackgroundTaskStore(folder.path(), "org.vureduvaraz.tests.store").folder() / ".1.plist.tmp-Ab12Cd";
    ASSERT_TRUE(vu::test::writeFile(stray, "half a record"));
    BackgroundTaskStore reopened(folder.path(), "org.vureduvaraz.tests.store");
    EXPECT_FALSE(std::filesystem::exists(stray));
}

TEST(BackgroundSession, IsMadeAgainWithoutRewritingWhatItStored)
{
    vu::test::TemporaryFolder folder;
    auto configuration = URLSessionConfiguration::background("org.vureduvaraz.tests.again");
    configuration.setBackgroundStorageFolder(folder.path());
    // Session and task are temporaries gone after this statement; what they stored and the
    // identifier remain. The task is never resumed.
    std::uint64_t identifier = URLSession::create(configuration)->downloadTask(downloadRequest("http://example.org/a"))->taskIdentifier();
    auto sessionFile = folder / "org.vureduvaraz.tests.again" / "session.plist";
    // A write time long past, which any write replaces.
    const auto past = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24);
    // Setting the time a day back makes a rewrite visible even if it came within the file clock's
    // resolution of the first write.
    std::filesystem::last_write_time(sessionFile, past);

    auto session = URLSession::create(configuration);
    EXPECT_TRUE(std::filesystem::last_write_time(sessionFile) == past);
    // The new session has to learn from storage which identifiers were given out, as the first
    // session no longer exists.
    EXPECT_GT(session->downloadTask(downloadRequest("http://example.org/b"))->taskIdentifier(), identifier)
        << "identifiers are not reused";
}

TEST(BackgroundSession, ADownloadContinuesAfterTheSessionIsMadeAgain)
{
    vu::test::TemporaryFolder folder;
    std::vector<std::string> heads;
    RawServer server([&](RawServer::Connection& connection, int index) {
        heads.push_back(connection.request);
        auto start = rangeStart(connection.request);
        // The first connection gets 30000 bytes and is then held, so the download is still running
        // when its session goes. Later ones get the rest from the offset they ask for.
        if (index == 0) {
            connection.send("HTTP/1.1 200 OK\r\nETag: \"v1\"\r\nContent-Length: " + std::to_string(kBody.size()) + "\r\n\r\n"
                + kBody.substr(0, 30000));
            server.waitForRelease();
            return;
        }
        connection.send("HTTP/1.1 206 Partial Content\r\nETag: \"v1\"\r\nContent-Range: bytes " + std::to_string(*start) + "-"
            + std::to_string(kBody.size() - 1) + "/" + std::to_string(kBody.size()) + "\r\nContent-Length: "
            + std::to_string(kBody.size() - *start) + "\r\n\r\n" + kBody.substr(*start));
    });
    // The same configuration makes both sessions below; its identifier and folder lead the second
    // to the first one's records.
    auto configuration = URLSessionConfiguration::background("org.vureduvaraz.tests.background");
    configuration.setBackgroundStorageFolder(folder.path());

    std::uint64_t identifier = 0;
    {
        auto delegate = std::make_shared<RecordingDelegate>();
        auto session = URLSession::create(configuration, delegate);
        auto task = session->downloadTask(downloadRequest(server.url("/movie")));
        // Set so that the second session can show it restored more than the identifier.
        task->setTaskDescription("movie");
        identifier = task->taskIdentifier();
        task->resume();
        ASSERT_TRUE(runUntil([&] { return delegate->lastTotalWritten == 30000; }));
    } // the app quits with the download running
    server.release();

    auto delegate = std::make_shared<RecordingDelegate>();
    auto session = URLSession::create(configuration, delegate);
    std::vector<std::shared_ptr<URLSessionTask>> tasks;
    // The list may arrive after this call returns, hence the wait on `tasks`, which the callback
    // fills by reference.
    session->getAllTasks([&](auto all) { tasks = std::move(all); });
    ASSERT_TRUE(runUntil([&] { return !tasks.empty(); }));
    EXPECT_EQ(tasks.front()->taskIdentifier(), identifier);
    EXPECT_EQ(tasks.front()->taskDescription(), "movie");

    // The test does not resume the restored task: the session made again carries the download on
    // by itself.
    ASSERT_TRUE(runUntil([&] { return delegate->completed; }));
    EXPECT_FALSE(delegate->error);
    // One completion, under the identifier the first session gave, so an app can match it to what
    // it started.
    EXPECT_EQ(delegate->completedTaskIdentifiers, std::vector<std::uint64_t> { identifier });
    EXPECT_TRUE(delegate->downloadedFile && *delegate->downloadedFile == kBody);
    EXPECT_EQ(rangeStart(heads.at(1)), 30000u);
    EXPECT_GT(session->downloadTask(downloadRequest(server.url("/next")))->taskIdentifier(), identifier) << "identifiers are not reused";
}

TEST(BackgroundSession, HandsAFileThatFinishedWithoutADelegateToTheNextOne)
{
    vu::test::TemporaryFolder folder;
    auto configuration = URLSessionConfiguration::background("org.vureduvaraz.tests.handover");
    configuration.setBackgroundStorageFolder(folder.path());
    std::filesystem::path records = folder / "org.vureduvaraz.tests.handover";
    // Laid out by hand before a session exists: "7.download" holds the bytes and "7.plist" the
    // record, both named by the task's identifier.
    std::filesystem::create_directories(records);
    ASSERT_TRUE(vu::test::writeFile(records / "7.download", "finished bytes"));
    // The state "finished" with a stored response means there is nothing left to fetch, just a
    // file to hand over.
    ASSERT_TRUE(writePropertyListFile(records / "7.plist",
        Value(Dictionary {
            { "taskIdentifier", Value(7) },
            { "state", Value("finished") },
            { "URL", Value("http://example.org/report.pdf") },
            { "response", Value(Dictionary { { "URL", Value("http://example.org/report.pdf") }, { "statusCode", Value(200) } }) },
        })));

    auto delegate = std::make_shared<RecordingDelegate>();
    // Making the session with a delegate is enough to start the handover; no task is created or
    // resumed here.
    auto session = URLSession::create(configuration, delegate);
    ASSERT_TRUE(runUntil([&] { return delegate->completed; }));
    EXPECT_EQ(delegate->downloadedFile, "finished bytes");
    EXPECT_EQ(delegate->completedTaskIdentifiers, std::vector<std::uint64_t> { 7 });
    // Record and file both go once delivered, so a further session would not find them and deliver
    // the same download again.
    EXPECT_FALSE(std::filesystem::exists(records / "7.plist"));
    EXPECT_FALSE(std::filesystem::exists(records / "7.download"));
}
