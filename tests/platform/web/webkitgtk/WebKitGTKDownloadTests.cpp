/*
 * Runs real downloads from local test servers into a temporary folder and checks the files, counts
 * and errors they end with. A download begins either through startDownload or through a click on a
 * link, and in both cases the callback that hands it over attaches a DestinationDelegate, which
 * gives the path and records the end. The tests run the loop until that delegate or a completion
 * has been called, and only then look at the folder. The delegate has to be configured before the
 * download starts, because its answer may be asked for at any turn of the loop.
 */
#if VU_HAS_WEBKITGTK

// Downloads of the real engine, beyond what the shared suite checks: the whole file and its
// progress, a destination given late, cancelling, a transfer cut short, and links that ask for
// a download.

#include "platform/foundation/PropertyList.h"
#include "platform/net/URLError.h"
#include "platform/net/support/TestServers.h"
#include "platform/runloop/RunLoop.h"
#include "platform/web/Download.h"
#include "platform/web/DownloadDelegate.h"
#include "platform/web/NavigationDelegate.h"
#include "platform/web/WebView.h"
#include "platform/web/webkitgtk/support/WebKitGTKTest.h"

#include "support/TemporaryFolder.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <httplib.h>

using namespace platform;
using vu::test::readFile;
using vu::test::runUntil;
using vu::test::TemporaryFolder;

namespace {

// Answers with its destination at once, or keeps the answer for the test to give later.
class DestinationDelegate : public DownloadDelegate {
public:
    // The answer given at once when answersLater is false; left empty, it tells the engine that
    // there is no destination.
    std::optional<std::filesystem::path> destination;
    bool answersLater { false };
    // Set once the engine has asked and answersLater is true, so a test can wait for it to become
    // non-null and then call it with a path.
    std::function<void(std::optional<std::filesystem::path>)> pendingAnswer;
    std::vector<std::string> suggestedFilenames;
    // A count rather than a flag, so that a second finish would fail the tests, which expect
    // exactly 1, or 0 after a failure.
    int finishCount { 0 };
    std::optional<Error> error;

    void decideDestination(Download&, const URLResponse&, const std::string& suggestedFilename,
        std::function<void(std::optional<std::filesystem::path>)> completion) override
    {
        suggestedFilenames.push_back(suggestedFilename);
        if (answersLater)
            pendingAnswer = std::move(completion);
        else
            completion(destination);
    }
    void downloadDidFinish(Download&) override { ++finishCount; }
    void didFailWithError(Download&, const Error& failure, const std::optional<Data>&) override { error = failure; }
    // True for either outcome, so a wait on it stops at a failure too instead of running out its
    // time; the test then asserts which of the two it was.
    bool hasEnded() const { return finishCount > 0 || error.has_value(); }
};

// Allows every action, and answers an action whose link asks for a download as the test says;
// hands the downloads it is given to the download delegate.
class LinkDelegate : public NavigationDelegate {
public:
    NavigationActionPolicy linkPolicy { NavigationActionPolicy::Download };
    std::shared_ptr<DownloadDelegate> downloadDelegate;
    // Grows with each decision asked for, page loads included; clickLink empties it so that the
    // indexes count from the click.
    std::vector<NavigationAction> actions;
    std::vector<std::shared_ptr<Download>> downloads;

    void decidePolicyForNavigationAction(WebView&, const NavigationAction& action,
        const WebpagePreferences& preferences, NavigationActionDecisionHandler decide) override
    {
        actions.push_back(action);
        // An action that asks for no download is allowed whatever linkPolicy says; otherwise a
        // Cancel policy would also stop the page of links from loading.
        decide(action.shouldPerformDownload ? linkPolicy : NavigationActionPolicy::Allow, preferences);
    }
    void navigationActionDidBecomeDownload(
        WebView&, const NavigationAction&, const std::shared_ptr<Download>& download) override
    {
        // Attached as the download is handed over, so that downloadDelegate is there to choose the
        // destination. It must be set before the click.
        download->setDelegate(downloadDelegate);
        downloads.push_back(download);
    }
};

// Gives 262144 bytes that repeat the alphabet: index 0 is 'a', 25 is 'z', 26 is 'a' again, and the
// last, 262143, is 'l'. The content depends on nothing else, so the server's handler and the
// assertions can each build it and compare equal, and a piece lost or out of place is likely to
// show.
std::string largeBody()
{
    std::string body(256 * 1024, '\0');
    for (std::size_t index = 0; index < body.size(); ++index)
        body[index] = static_cast<char>('a' + index % 26);
    return body;
}

// The fixture: a server with one attachment, a page of links and a plain page, together with a web
// view and a fresh delegate for each test.
class WebKitGTKDownloadTest : public vu::test::WebKitGTKTest {
protected:
    void setUpWithEngine() override
    {
        m_server.server().Get("/large.bin", [](const httplib::Request&, httplib::Response& response) {
            response.set_header("Content-Disposition", "attachment; filename=\"large.bin\"");
            response.set_content(largeBody(), "application/octet-stream");
        });
        // Three kinds of address behind links with a download attribute. The blob link gets its
        // address from the script, because a blob's address does not exist before the page creates
        // it.
        m_server.server().Get("/links", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("<title>Links</title>"
                                 "<a id=file href='/plain' download='name.txt'>file</a>"
                                 "<a id=data href='data:text/plain,hello' download='greeting.txt'>data</a>"
                                 "<a id=blob download='blob.txt'>blob</a><script>document.getElementById('blob').href"
                                 " = URL.createObjectURL(new Blob(['from a blob'], { type: 'text/plain' }))</script>",
                "text/html");
        });
        // Served as an ordinary HTML page, so that the same link can be saved as a file or shown
        // in the view, depending on the policy.
        m_server.server().Get("/plain", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("<title>Plain</title>plain", "text/html");
        });
        m_server.start();
        m_webView = makeWebView();
        m_delegate = std::make_shared<DestinationDelegate>();
    }

    // Starts a download with the current m_delegate and runs the loop until the engine hands it
    // over. A test that wants its own delegate or destination must set it before this call. The
    // result is null if no download came.
    std::shared_ptr<Download> start(const std::string& url)
    {
        std::shared_ptr<Download> started;
        m_webView->startDownload(URLRequest(URL::create(url).value()), [&](std::shared_ptr<Download> download) {
            // A failed assertion leaves only the lambda; started then stays null and the wait
            // below fails as well.
            ASSERT_TRUE(download);
            download->setDelegate(m_delegate);
            started = std::move(download);
        });
        EXPECT_TRUE(runUntil([&] { return started != nullptr; }));
        return started;
    }

    // Clicks the link with the identifier on the page of links.
    void clickLink(LinkDelegate& navigation, const std::string& identifier)
    {
        // Drops the actions of the page load and of earlier clicks, so that index 0 is the first
        // action of this click.
        navigation.actions.clear();
        ASSERT_TRUE(evaluate(*m_webView, "document.getElementById('" + identifier + "').click(); true"));
    }

    // Declared before the server and the delegate, so it is destroyed after them and the folder
    // outlives the server that feeds it.
    TemporaryFolder m_folder;
    vu::test::TestHTTPServer m_server;
    std::shared_ptr<DestinationDelegate> m_delegate;
};

TEST_F(WebKitGTKDownloadTest, AStartedDownloadWritesTheWholeFileAndItsProgressReachesItsSize)
{
    m_delegate->destination = m_folder / "large.bin";
    auto download = start(m_server.url("/large.bin"));
    ASSERT_TRUE(download);
    std::vector<std::int64_t> completed;
    std::vector<std::string> shownWhileRunning;
    // Observing begins after the download was handed over, so the first steps may be missed; the
    // checks below therefore ask only for an order and a last value, not for particular steps.
    auto token = download->observeProgress([&](Download& observed) {
        completed.push_back(observed.completedUnitCount());
        for (const auto& item : std::filesystem::directory_iterator(m_folder.path())) {
            // Names that start with a dot are passed over: a hidden working file may exist during
            // the transfer, but a partial file under a visible name may not.
            if (!item.path().filename().string().starts_with('.'))
                shownWhileRunning.push_back(item.path().filename().string());
        }
        EXPECT_EQ(observed.totalUnitCount(), static_cast<std::int64_t>(largeBody().size()));
    });
    ASSERT_TRUE(runUntil([&] { return m_delegate->hasEnded(); }));

    // The message is read only when the assertion fails; after hasEnded, a finish count of 0 means
    // that the error is set.
    ASSERT_EQ(m_delegate->finishCount, 1) << m_delegate->error->message;
    EXPECT_EQ(m_delegate->suggestedFilenames, std::vector<std::string> { "large.bin" });
    EXPECT_EQ(readFile(m_folder / "large.bin"), largeBody());
    EXPECT_EQ(download->originalRequest().url().absoluteString(), m_server.url("/large.bin"));
    const auto size = static_cast<std::int64_t>(largeBody().size());
    EXPECT_EQ(download->completedUnitCount(), size);
    EXPECT_EQ(download->totalUnitCount(), size);
    ASSERT_FALSE(completed.empty());
    // Equal neighbours count as sorted, so a repeated report is fine and only a step backwards
    // fails.
    EXPECT_TRUE(std::ranges::is_sorted(completed));
    EXPECT_EQ(completed.back(), size);
    // Only the whole file shows in its folder.
    EXPECT_TRUE(std::ranges::all_of(shownWhileRunning, [](const auto& name) { return name == "large.bin"; }))
        << shownWhileRunning.front();
}

TEST_F(WebKitGTKDownloadTest, TheEngineWaitsForADestinationGivenLater)
{
    m_delegate->answersLater = true;
    auto download = start(m_server.url("/large.bin"));
    ASSERT_TRUE(runUntil([&] { return m_delegate->pendingAnswer != nullptr; }));
    // The body is ready at the server all along, so a download that did not wait for its answer
    // could have ended by now.
    EXPECT_FALSE(m_delegate->hasEnded());

    m_delegate->pendingAnswer(m_folder / "later.bin");
    ASSERT_TRUE(runUntil([&] { return m_delegate->hasEnded(); }));

    ASSERT_EQ(m_delegate->finishCount, 1) << m_delegate->error->message;
    EXPECT_EQ(readFile(m_folder / "later.bin"), largeBody());
}

TEST_F(WebKitGTKDownloadTest, CancellingGivesNoResumeDataTellsTheDelegateNothingAndWritesNothing)
{
    // Withholding the answer stops the download before it has a file, so the cancel comes when
    // there is nothing to keep.
    m_delegate->answersLater = true;
    auto download = start(m_server.url("/large.bin"));
    ASSERT_TRUE(runUntil([&] { return m_delegate->pendingAnswer != nullptr; }));

    // The outer optional tells whether the completion was called, the inner one whether it brought
    // data. Here the outer must be filled and the inner empty.
    std::optional<std::optional<Data>> resumeData;
    download->cancel([&](std::optional<Data> data) { resumeData = std::move(data); });
    ASSERT_TRUE(runUntil([&] { return resumeData.has_value(); }));
    // A late answer after the cancel starts nothing.
    m_delegate->pendingAnswer(m_folder / "cancelled.bin");
    // Gives anything the late answer might have started a chance to run, so that the checks below
    // would see it.
    RunLoop::main().runUntilIdle();

    EXPECT_FALSE(*resumeData);
    EXPECT_FALSE(m_delegate->hasEnded());
    EXPECT_FALSE(std::filesystem::exists(m_folder / "cancelled.bin"));

    std::optional<std::shared_ptr<Download>> resumed;
    // Three arbitrary bytes are no resume data: the completion must still be called, with a null
    // download. As above, the outer optional separates that answer from no answer.
    m_webView->resumeDownload(Data { 1, 2, 3 }, [&](std::shared_ptr<Download> download) { resumed = std::move(download); });
    ASSERT_TRUE(runUntil([&] { return resumed.has_value(); }));
    EXPECT_FALSE(*resumed);
}

// Cancelling a transfer under way keeps the bytes that came under a second name and gives resume
// data of the app's sessions for them; nothing stays under the engine's own name.
TEST_F(WebKitGTKDownloadTest, CancellingATransferUnderWayKeepsTheBytesThatCameAsResumeData)
{
    vu::test::DownloadTestServer server;
    m_delegate->destination = m_folder / "held.bin";
    auto download = start(server.url("/bytes/400000/held.bin?hold=100000"));
    // Cancelling earlier could find no bytes to keep. The address asks for 400000 bytes with a
    // hold at 100000, so the transfer is still unfinished when this count is reached.
    ASSERT_TRUE(runUntil([&] { return download->completedUnitCount() >= 100000; }));

    std::optional<std::optional<Data>> resumeData;
    download->cancel([&](std::optional<Data> data) { resumeData = std::move(data); });
    ASSERT_TRUE(runUntil([&] { return resumeData.has_value(); }));
    // Let go only after the cancel has answered, so the rest of the body cannot complete the file
    // first.
    server.release();
    ASSERT_TRUE(*resumeData) << "the server named a validator";
    auto record = parsePropertyList(**resumeData);
    ASSERT_TRUE(record && record->dictionary());
    EXPECT_EQ((*record)["URL"].stringValue(), server.url("/bytes/400000/held.bin?hold=100000"));
    std::filesystem::path kept((*record)["file"].stringValue());
    ASSERT_TRUE(std::filesystem::exists(kept)) << "the bytes that came stay";
    // Continuing from bytesReceived only works if the kept file is exactly that long; a longer or
    // shorter one would join the two parts wrongly.
    EXPECT_EQ(static_cast<std::int64_t>(std::filesystem::file_size(kept)), (*record)["bytesReceived"].integerValue());
    EXPECT_GT((*record)["bytesReceived"].integerValue(), 0);
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(m_folder.path()))
        left.push_back(entry.path().filename().string());
    // Comparing the whole listing, hidden names included, checks that the kept file is in the
    // destination's folder and that nothing else is left beside it.
    EXPECT_EQ(left, std::vector<std::string> { kept.filename().string() });
}

TEST_F(WebKitGTKDownloadTest, ATransferCutShortFailsAndLeavesNoFile)
{
    // The engine itself tells the second as finished: its server said it would close.
    for (std::string connection : { "", "Connection: close\r\n" }) {
        SCOPED_TRACE(connection);
        // The header announces 100000 bytes and the handler sends 50000, which are the two counts
        // expected of the failed download below.
        vu::test::RawServer server([&](vu::test::RawServer::Connection& client, int) {
            client.send("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: 100000\r\n"
                + connection + "Content-Disposition: attachment; filename=\"cut.bin\"\r\n\r\n"
                + std::string(50000, 'x'));
        });
        // Each round needs a new delegate: the error of the first would make hasEnded true at once
        // in the second. It is replaced before start, which attaches whatever m_delegate holds.
        m_delegate = std::make_shared<DestinationDelegate>();
        m_delegate->destination = m_folder / "cut.bin";
        auto download = start(server.url("/cut.bin"));
        ASSERT_TRUE(runUntil([&] { return m_delegate->hasEnded(); }));

        ASSERT_TRUE(m_delegate->error);
        EXPECT_TRUE(isURLError(*m_delegate->error, URLErrorCode::NetworkConnectionLost)) << m_delegate->error->message;
        EXPECT_EQ(m_delegate->finishCount, 0);
        EXPECT_EQ(download->completedUnitCount(), 50000);
        EXPECT_EQ(download->totalUnitCount(), 100000);
        // Hidden names count here too, so a working file left behind fails the test. The next
        // round also relies on starting with an empty folder.
        EXPECT_TRUE(std::filesystem::is_empty(m_folder.path()));
    }
}

// A chunked body has no announced length: only its last, empty chunk says it is whole. A server
// that stops inside a chunk has sent half a file, and the engine says so: the download fails and
// what arrived does not stay behind. (Cut between two chunks, the engine tells of the transfer as
// finished and hands over nothing that tells the cut: the README says so.)
TEST_F(WebKitGTKDownloadTest, AChunkedTransferCutInsideAChunkFailsAndLeavesNoFile)
{
    // Chunk sizes are written in hexadecimal. The first chunk says 61a8, which is 25000, and is
    // whole; the second says 124f8, which is 75000, but carries only 25000 bytes, so the body
    // stops 50000 bytes short and without its last, empty chunk.
    auto cutBody = fmt::format("{:x}\r\n{}\r\n{:x}\r\n{}", 25000, std::string(25000, 'x'), 75000, std::string(25000, 'x'));
    for (std::string connection : { "", "Connection: close\r\n" }) {
        SCOPED_TRACE(connection);
        vu::test::RawServer server([&](vu::test::RawServer::Connection& client, int) {
            client.send("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nTransfer-Encoding: chunked\r\n"
                + connection + "Content-Disposition: attachment; filename=\"cut.bin\"\r\n\r\n" + cutBody);
        });
        m_delegate = std::make_shared<DestinationDelegate>();
        m_delegate->destination = m_folder / "cut.bin";
        auto download = start(server.url("/cut.bin"));
        ASSERT_TRUE(runUntil([&] { return m_delegate->hasEnded(); }));

        EXPECT_EQ(m_delegate->finishCount, 0);
        ASSERT_TRUE(m_delegate->error);
        EXPECT_TRUE(isURLError(*m_delegate->error, URLErrorCode::NetworkConnectionLost)) << m_delegate->error->message;
        EXPECT_TRUE(std::filesystem::is_empty(m_folder.path()));
    }
}

TEST_F(WebKitGTKDownloadTest, ALinkThatAsksForADownloadIsDecidedByTheDelegateAndSavedUnderItsName)
{
    struct Case {
        std::string link;
        // Only a prefix, because a blob's address ends in an identifier made anew for each page
        // load.
        std::string urlPrefix;
        std::string suggestedName;
        std::string content;
    };
    const std::vector<Case> cases {
        { "file", m_server.url("/plain"), "name.txt", "<title>Plain</title>plain" },
        { "data", "data:text/plain,hello", "greeting.txt", "hello" },
        { "blob", "blob:" + m_server.url("/"), "blob.txt", "from a blob" },
    };
    auto navigation = std::make_shared<LinkDelegate>();
    m_webView->setNavigationDelegate(navigation);
    loadURL(*m_webView, m_server.url("/links"), "Links");
    for (const auto& test : cases) {
        SCOPED_TRACE(test.link);
        m_delegate = std::make_shared<DestinationDelegate>();
        // The file is named after the link's identifier, not the suggested name, which keeps the
        // rounds apart and shows that the delegate's path decides where the file goes.
        m_delegate->destination = m_folder / test.link;
        navigation->downloadDelegate = m_delegate;
        // The navigation delegate is shared by all rounds, so the earlier download has to go for
        // the count of 1 below to hold.
        navigation->downloads.clear();
        clickLink(*navigation, test.link);
        ASSERT_TRUE(runUntil([&] { return m_delegate->hasEnded(); }));

        ASSERT_EQ(m_delegate->finishCount, 1) << m_delegate->error->message;
        // One click asks for two decisions: first an ordinary action, which LinkDelegate allows,
        // then one marked as a download, which gets linkPolicy. Refusing the first would be a
        // different test.
        ASSERT_EQ(navigation->actions.size(), 2u);
        EXPECT_FALSE(navigation->actions[0].shouldPerformDownload);
        EXPECT_TRUE(navigation->actions[1].shouldPerformDownload);
        EXPECT_TRUE(navigation->actions[1].request.url().absoluteString().starts_with(test.urlPrefix))
            << navigation->actions[1].request.url().absoluteString();
        EXPECT_EQ(navigation->actions[1].navigationType, NavigationType::LinkActivated);
        ASSERT_EQ(navigation->downloads.size(), 1u);
        EXPECT_EQ(m_delegate->suggestedFilenames, std::vector<std::string> { test.suggestedName });
        EXPECT_EQ(readFile(m_folder / test.link), test.content);
        // Saving a link's target must not navigate: the page of links stays, and the next round
        // clicks on it.
        EXPECT_EQ(m_webView->url()->absoluteString(), m_server.url("/links"));
    }
}

TEST_F(WebKitGTKDownloadTest, ALinkThatAsksForADownloadIsShownOrLeftAsTheDelegateDecides)
{
    auto navigation = std::make_shared<LinkDelegate>();
    navigation->downloadDelegate = m_delegate;
    m_webView->setNavigationDelegate(navigation);
    loadURL(*m_webView, m_server.url("/links"), "Links");

    navigation->linkPolicy = NavigationActionPolicy::Cancel;
    clickLink(*navigation, "file");
    // A cancelled link has no end to wait for. The second action is the last thing known to come,
    // and the idle run after it lets a download that was started anyway show itself.
    ASSERT_TRUE(runUntil([&] { return navigation->actions.size() == 2; }));
    RunLoop::main().runUntilIdle();
    EXPECT_TRUE(navigation->downloads.empty());
    EXPECT_EQ(m_webView->url()->absoluteString(), m_server.url("/links"));

    // With Allow, the link's download attribute gives way to the delegate: the address loads as a
    // page, and waiting for its title shows that the navigation took place.
    navigation->linkPolicy = NavigationActionPolicy::Allow;
    clickLink(*navigation, "file");
    waitForPage(*m_webView, "Plain");
    EXPECT_EQ(m_webView->url()->absoluteString(), m_server.url("/plain"));
    EXPECT_TRUE(navigation->downloads.empty());
    // The delegate would have been attached to a download from either click, so its silence
    // confirms that neither the cancelled nor the allowed link was saved.
    EXPECT_FALSE(m_delegate->hasEnded());
}

} // namespace

#endif
