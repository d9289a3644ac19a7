/*
 * Saves pages, files and tab lists through a real browser pane and looks at what arrives in the
 * downloads, at the Dropbox recorder, in the share sheet or on a WebDAV server. The fixture opens
 * a pane on a page titled "A", and that title becomes the name of the saved files. A local HTTP
 * server delivers the files to fetch and records the request headers, while scripts run in the
 * page are answered from a table that a test can change. Saves that go through the engine or the
 * network finish later, so those tests wait with runUntil before they check.
 */
#include "browser/window/BrowserViewController.h"
#include "browser/window/BrowserWindowTestSupport.h"
#include "models/downloads/WindowFileServices.h"

#include "browser/tab/BrowserTabView.h"
#include "foundation/locale/LocalizedString.h"
#include "users/WebDAVAccount.h"
#include "foundation/net/WebDAVChallengeHandler.h"
#include "foundation/net/support/WebDAVTestServer.h"
#include "screens/loading/AlertAuthenticationPrompts.h"
#include "models/loading/AuthenticationManager.h"
#include "ui/controls/AlertServices.h"
#include "platform/foundation/PropertyList.h"
#include "platform/net/HTTPCookie.h"
#include "platform/net/support/TestServers.h"
#include "platform/ui/AlertController.h"
#include "platform/web/WebView.h"
#include "platform/web/WebsiteDataStore.h"
#include "platform/web/headless/HeadlessWebEngine.h"
#include "support/RunUntil.h"
#include "support/TemporaryFolder.h"
#include "support/ui/ScreenDriver.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <map>
#include <mutex>

using namespace vu;
using vu::test::runUntil;

namespace {

// The Dropbox account as the accounts will answer: here it records what it is given.
class RecordingDropbox final : public WindowFileServices {
public:
    std::vector<std::string> uploaded;
    // Completes before it returns, with no error, so a test can look at `uploaded` right after the
    // save.
    void uploadToDropbox(User&, const platform::Data&, const std::string& fileName, Completion completion) override
    {
        uploaded.push_back(fileName);
        completion(std::nullopt);
    }
};

class PaneSavingTest : public vu::test::BrowserWindowTest {
protected:
    void SetUp() override
    {
        BrowserWindowTest::SetUp();
        auto& server = m_files.server();
        // Runs on a thread of the server, hence the lock around the two header lists.
        server.Get("/notes.txt", [this](const httplib::Request& request, httplib::Response& response) {
            std::lock_guard lock(m_lock);
            m_cookieHeaders.push_back(request.get_header_value("Cookie"));
            m_referers.push_back(request.get_header_value("Referer"));
            response.set_content("plain notes", "text/plain");
        });
        // An HTML error page under a PDF address, for a save that expected a file.
        server.Get("/missing.pdf", [](const httplib::Request&, httplib::Response& response) {
            response.status = 404;
            response.set_content("<html><body>Not here</body></html>", "text/html");
        });
        m_files.start();
        // Scripts of the page answer as the test says; the tabs take the responder when they are made.
        std::static_pointer_cast<platform::HeadlessWebEngine>(m_engine)->setScriptResponder(
            [this](platform::WebView&, const platform::HeadlessWebViewBackend::JavaScriptRequest& request)
                -> platform::Expected<platform::Value> {
                // The script's source has to match a key exactly. Other scripts get an error, as a
                // page that lacks them would give.
                auto found = m_scriptAnswers.find(request.source);
                if (found == m_scriptAnswers.end())
                    return platform::unexpectedError("test", 1, "no answer");
                return found->second;
            });
        m_pane = makePane();
        // The tests rely on the title "A" for their file names, so the page must have finished
        // loading before they start.
        ASSERT_TRUE(runUntil([&] { return activeTab() && !activeTab()->isLoading() && activeTab()->title() == "A"; }));
        m_screen = std::make_unique<vu::test::ScreenDriver>(m_pane);
        // The default is an HTML page; a test that saves another type replaces this answer.
        m_scriptAnswers["mimeType()"] = mimeAnswer("text/html");
    }
    void TearDown() override
    {
        // A test may have installed a recorder that lived on its own stack, so the pointer is
        // cleared before anything else is taken down.
        WindowFileServices::setCurrent(nullptr);
        // The driver was made for the pane and goes before it.
        m_screen.reset();
        m_pane.reset();
        BrowserWindowTest::TearDown();
    }

    BrowserTabView* activeTab() { return m_pane->activeTab(); }
    std::filesystem::path downloads() { return *user().downloadsFolderURL(); }
    // A folder that does not exist yet gives an empty list instead of an exception, so this can be
    // polled while a save is under way. The names are sorted because a directory is read in no
    // fixed order.
    std::vector<std::string> saved()
    {
        std::vector<std::string> names;
        std::error_code error;
        for (auto& entry : std::filesystem::directory_iterator(downloads(), error))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // Null when nothing is presented, and also when something other than an alert is.
    platform::AlertController* alert() { return dynamic_cast<platform::AlertController*>(m_screen->presented()); }

    // The page script's answer for a document of the type, as the "mime" script gives it.
    static platform::Value mimeAnswer(std::string_view type)
    {
        return platform::Dictionary { { "mime", type }, { "isHTML", type.find("html") != std::string_view::npos } };
    }

    // Answers by script source, looked up at each call, so a change takes effect for the next
    // script.
    std::map<std::string, platform::Value> m_scriptAnswers;
    vu::test::TestHTTPServer m_files;
    // Guards the two header lists below, which the server's thread fills and the test reads.
    std::mutex m_lock;
    std::vector<std::string> m_cookieHeaders;
    std::vector<std::string> m_referers;
    std::shared_ptr<BrowserViewController> m_pane;
    std::unique_ptr<vu::test::ScreenDriver> m_screen;
};

} // namespace

TEST_F(PaneSavingTest, APageIsSavedAsTheEnginesArchiveAndAsPDFInTheDownloads)
{
    m_pane->performWindowServiceCommand(ToolbarItemType::savePageDownloads, activeTab(), activeTab()->url(), nullptr, std::nullopt);
    m_pane->performWindowServiceCommand(ToolbarItemType::savePDFDownloads, activeTab(), activeTab()->url(), nullptr, std::nullopt);
    // Both saves run at once and may finish in either order, so the wait is for the count.
    ASSERT_TRUE(runUntil([&] { return saved().size() == 2; }));
    EXPECT_EQ(saved(), (std::vector<std::string> { "A.mhtml", "A.pdf" }));
    EXPECT_TRUE(vu::test::readFile(downloads() / "A.pdf").starts_with("%PDF"));
}

TEST_F(PaneSavingTest, AResourceIsFetchedAgainWithThePageAsRefererAndOnlyItsOwnCookies)
{
    m_scriptAnswers["mimeType()"] = mimeAnswer("text/plain");
    auto store = activeTab()->webView()->configuration().websiteDataStore();
    auto notes = *platform::URL::create(m_files.url("/notes.txt"));
    // One cookie that fits the file's address, one for another path of the same server and one for
    // another domain. Only the first may be sent.
    std::vector<std::string> lines { "session=right", "other=wrong; Path=/elsewhere", "tracker=wrong; Domain=other.example" };
    int set = 0;
    for (auto& line : lines) {
        // A cookie is refused when its Domain does not fit the address it comes from, so the third
        // one is read as if its own site had set it.
        auto from = line.find("other.example") != std::string::npos ? *platform::URL::create("https://other.example/") : notes;
        if (auto cookie = platform::HTTPCookie::fromSetCookieHeader(line, from))
            store->httpCookieStore().setCookie(*cookie, [&] { ++set; });
        else
            ++set;
    }
    // A line that could not be parsed is counted too, so the wait cannot hang on it; the header
    // check below would then tell the difference.
    ASSERT_TRUE(runUntil([&] { return set == 3; }));

    m_pane->saveDisplayedResource(notes, ToolbarItemType::savePageDownloads);
    ASSERT_TRUE(runUntil([&] { return !saved().empty(); }));
    // Without a name from the server the file takes the page's name and the extension of its type.
    EXPECT_EQ(saved(), (std::vector<std::string> { "A.txt" }));
    EXPECT_EQ(vu::test::readFile(downloads() / "A.txt"), "plain notes");
    std::lock_guard lock(m_lock);
    // Exactly one request: the file is fetched once for the save.
    ASSERT_EQ(m_cookieHeaders.size(), 1u);
    EXPECT_EQ(m_cookieHeaders[0], "session=right");
    EXPECT_EQ(m_referers[0], url("/a"));
}

TEST_F(PaneSavingTest, AnErrorPageWhereAFileWasExpectedIsNotSaved)
{
    // The server answers with status 404 and HTML, which must lead to the message and leave no
    // file behind.
    m_pane->saveDisplayedResource(*platform::URL::create(m_files.url("/missing.pdf")), ToolbarItemType::savePDFDownloads);
    ASSERT_TRUE(runUntil([&] { return alert() != nullptr; }));
    EXPECT_EQ(alert()->message(), localizedString("FileCouldNotBeSaved"));
    EXPECT_TRUE(saved().empty());
}

TEST_F(PaneSavingTest, SavesGoToDropboxOrTheShareSheetByCommand)
{
    RecordingDropbox dropbox;
    WindowFileServices::setCurrent(&dropbox);
    // No name is given, so the page's title and the extension make "A.pdf".
    m_pane->saveFile(std::nullopt, platform::Data { 1 }, std::nullopt, "pdf", ToolbarItemType::savePDFDropbox, nullptr);
    EXPECT_EQ(dropbox.uploaded, (std::vector<std::string> { "A.pdf" }));

    // Without a source the sheet points at the active tab.
    m_pane->saveFile(std::nullopt, platform::Data { 1 }, std::nullopt, "pdf", ToolbarItemType::sharesheet, nullptr);
    ASSERT_TRUE(m_screen->presented());
    EXPECT_EQ(m_screen->visibleRowTexts(),
        (std::vector<std::string> { localizedString("Copy"), localizedString("SaveInDownloads") }));
}

TEST_F(PaneSavingTest, AnImportedListMergesWithTheOpenTabsOrTakesTheirPlace)
{
    // Inside the lambda `paths` is the parameter; further down `paths(*m_pane)` is the fixture's
    // helper. The last entry has a number for its address and must be skipped without spoiling the
    // rest of the list.
    auto list = [&](std::vector<std::string> paths) {
        platform::Array entries;
        for (auto& path : paths)
            entries.push_back(platform::Dictionary { { "url", url(path) }, { "title", path } });
        entries.push_back(platform::Dictionary { { "url", 5 } });
        return *platform::serializePropertyList(platform::Value(std::move(entries)));
    };
    // True merges: "/a" is open already and does not appear twice.
    EXPECT_TRUE(m_pane->restoreTabsFromFile(list({ "/a", "/b", "/c" }), true));
    EXPECT_EQ(paths(*m_pane), (std::vector<std::string> { "/a", "/b", "/c" }));

    // False replaces: the three tabs from before are gone.
    EXPECT_TRUE(m_pane->restoreTabsFromFile(list({ "/d", "/e" }), false));
    EXPECT_EQ(paths(*m_pane), (std::vector<std::string> { "/d", "/e" }));
}

TEST_F(PaneSavingTest, APDFSavedToWebDAVArrivesAtTheServer)
{
    if (!vu::test::WebDAVTestServer::binary())
        GTEST_SKIP() << "lighttpd is not installed";
    vu::test::WebDAVTestServer server(m_root / "webdav");
    // Only "dav" exists beforehand. The folders "saved/pages" come from the account's path and
    // have to be made by the upload.
    std::filesystem::create_directories(server.documentRoot() / "dav");
    ASSERT_EQ(server.start(), std::nullopt);
    // As the app wires them at start: the server's challenge is answered through the login alert.
    AlertServices::shared().install();
    AlertAuthenticationPrompts::install();
    WebDAVChallengeHandler::setCurrent(&AuthenticationManager::shared());
    settings().setValue(platform::Value(server.url("/dav")), WebDAVAccount::kServerKey);
    settings().setValue(platform::Value("saved/pages"), WebDAVAccount::kSandboxPathKey);
    user().webdavAccount().setSettings(platform::Dictionary { { "name", std::string(vu::test::WebDAVTestServer::kUserName) },
        { "password", std::string(vu::test::WebDAVTestServer::kPassword) } });

    m_pane->performWindowServiceCommand(ToolbarItemType::savePDFWebDAV, activeTab(), activeTab()->url(), nullptr, std::nullopt);
    // The server's address supplies "dav", the account's path "saved/pages" and the page's title
    // the file name.
    auto uploaded = server.documentRoot() / "dav" / "saved" / "pages" / "A.pdf";
    // The file can exist before its content has arrived, so its first bytes are checked too.
    auto hasArrived = [&] { return std::filesystem::exists(uploaded) && vu::test::readFile(uploaded).starts_with("%PDF"); };
    // The login alert comes filled in with the account's name and password.
    ASSERT_TRUE(runUntil([&] { return alert() || hasArrived(); }));
    // The upload may get through without asking, so the alert is answered only if it is there.
    if (alert() && !alert()->textFields().empty()) {
        EXPECT_EQ(alert()->textFields()[0]->text(), vu::test::WebDAVTestServer::kUserName);
        m_screen->chooseAlertAction(localizedString("OK"));
    }
    // The result is taken while the services are still installed and judged after the shared
    // objects are put back, since these outlive the test.
    bool arrived = runUntil(hasArrived);
    AuthenticationManager::shared().reset();
    WebDAVChallengeHandler::setCurrent(nullptr);
    AuthenticationPrompts::setShared(nullptr);
    AlertServices::shared().uninstall();
    EXPECT_TRUE(arrived);
}
