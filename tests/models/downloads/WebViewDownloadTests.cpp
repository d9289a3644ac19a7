/*
 * Runs downloads from a web page through to the saved file, once for each web view backend. A tab
 * loads an address of a local download server or follows a link, the user's download manager makes
 * an entry in its root folder, and the tests wait on that entry's state before they look at the
 * name, the bytes on disk and the requests the server saw. The steps are asynchronous, so a check
 * that follows one has to wait with runUntil first. The tab services, the notification center and
 * the background session are shared by the process, which is why the fixture sets them up and
 * takes them down around each test.
 */
#include "app/AppTabServices.h"
#include "app/AppUserServices.h"
#include "browser/tab/BrowserTabTestSupport.h"
#include "models/downloads/BackgroundDownloadSession.h"
#include "models/downloads/Download.h"
#include "models/downloads/DownloadFolder.h"
#include "models/downloads/DownloadManager.h"
#include "foundation/locale/LocalizedString.h"
#include "platform/foundation/FileSystem.h"
#include "platform/net/HTTPCookie.h"
#include "platform/services/UserNotificationCenter.h"
#include "platform/web/HTTPCookieStore.h"
#include "platform/web/WebView.h"
#include "platform/web/WebViewConfiguration.h"
#include "platform/web/headless/HeadlessWebViewBackend.h"
#include "support/RunUntil.h"

#include <fmt/format.h>

#include <fstream>

using namespace vu;
using vu::test::runUntil;

namespace {

// A page's download in a real tab: the tab asks the user's download manager, which takes the
// engine's download over, names its file and follows it to the end.
class WebViewDownloadTest : public vu::test::BrowserTabTest {
protected:
    // A skip in the base class only leaves the base's own SetUp, so it has to be asked for here
    // before the user is touched. The session is reset before the manager is activated, so that
    // the manager starts with a fresh one.
    void SetUp() override
    {
        BrowserTabTest::SetUp();
        if (IsSkipped())
            return;
        AppTabServices::install();
        platform::UserNotificationCenter::setCurrent(&m_notifications);
        BackgroundDownloadSession::resetShared();
        // The transfers it starts again report to it.
        manager().activate();
    }
    // GoogleTest calls this after a skipped SetUp too, when there may be no user to deactivate.
    // The manager stops before the session it reports to is reset, and the base class goes last
    // because the user belongs to it.
    void TearDown() override
    {
        if (m_user)
            manager().deactivate();
        BackgroundDownloadSession::resetShared();
        platform::UserNotificationCenter::setCurrent(nullptr);
        TabServices::setCurrent(nullptr);
        BrowserTabTest::TearDown();
    }
    DownloadManager& manager() { return user().downloadManager(); }
    std::filesystem::path downloads() { return *user().downloadsFolderURL(); }

    // The page's cookie for the download server's host, in the tab's data store.
    void setPageCookie(vu::BrowserTabView& tab)
    {
        auto cookie = platform::HTTPCookie::create(
            { { "Name", "session" }, { "Value", "abc" }, { "Domain", "127.0.0.1" }, { "Path", "/" } });
        // The cookie store answers later. Loading before it has done so could send the request
        // without the cookie.
        bool stored = false;
        tab.webView()->configuration().websiteDataStore()->httpCookieStore().setCookie(*cookie, [&] { stored = true; });
        ASSERT_TRUE(runUntil([&] { return stored; }));
    }

    // A click on a link of the shown page with a "download" attribute, as the person using it would.
    void clickDownloadLink(vu::BrowserTabView& tab, const std::string& address, const std::string& downloadAttribute)
    {
        // The headless backend is handed the link directly; a real engine gets a script that adds
        // a link to the page and clicks it. The script ends in "true" so that the evaluation has a
        // value to check.
        if (isHeadless()) {
            auto& backend = static_cast<platform::HeadlessWebViewBackend&>(tab.webView()->backend());
            backend.activateDownloadLink(platform::URLRequest(*platform::URL::create(address)), downloadAttribute);
            return;
        }
        auto clicked = evaluate(tab,
            fmt::format("const link = document.createElement('a'); link.href = '{}'; link.download = '{}';"
                        " document.body.appendChild(link); link.click(); true",
                address, downloadAttribute));
        ASSERT_TRUE(clicked);
    }
    std::shared_ptr<Download> waitForEntry()
    {
        // The root folder may not exist at first, so it is tested before its files. A timeout
        // gives nullptr, which callers have to assert on before using the entry.
        if (!runUntil([&] { return manager().rootFolder() && !manager().rootFolder()->files().empty(); }))
            return nullptr;
        return manager().rootFolder()->files().back();
    }

    vu::test::DownloadTestServer m_downloads;
    platform::UserNotificationRecorder m_notifications;
};

TEST_P(WebViewDownloadTest, AnAttachmentBecomesAnEntryWithAFreeNameProgressAndAnEnd)
{
    std::filesystem::create_directories(downloads());
    // Takes the name the server is going to suggest. The download must become "report one.2.pdf"
    // and leave this file alone.
    std::ofstream(downloads() / "report one.pdf") << "mine";
    auto tab = makeTab();
    setPageCookie(*tab);
    tab->load(*WebURL::create(m_downloads.url("/bytes/200000/get?disposition=quoted&cookie=session=abc")));
    // The entry, running or, on a busy machine, already at its end: 200 KB over the loopback may
    // be whole before the loop looks.
    auto entry = waitForEntry();
    ASSERT_TRUE(entry);
    ASSERT_TRUE(runUntil([&] { return entry->state() == Download::State::finished; }));
    EXPECT_EQ(entry->name(), "report one.2.pdf");
    // The entry keeps the server's name apart from the one it was saved under.
    EXPECT_EQ(entry->serverSuggestedFilename(), "report one.pdf");
    EXPECT_FLOAT_EQ(entry->progress(), 1.0f);
    EXPECT_FALSE(entry->hasWebDownloadObserver());
    auto data = platform::readFile(downloads() / "report one.2.pdf");
    ASSERT_TRUE(data);
    EXPECT_EQ(data->size(), 200000u);
    EXPECT_EQ(m_downloads.requests()[0].cookie, "session=abc");
}

// A stopped download keeps the bytes that came (the real engine, which cannot resume, hands them
// over as resume data of the app's sessions) and goes on from them with the page's cookie.
TEST_P(WebViewDownloadTest, AStoppedDownloadGoesOnFromWhatCameWithThePagesCookie)
{
    auto tab = makeTab();
    setPageCookie(*tab);
    tab->load(
        *WebURL::create(m_downloads.url("/bytes/400000/held.bin?hold=100000&disposition=quoted&cookie=session=abc")));
    // Waits for the bytes before the server's hold, so that the stop falls in the middle: at least
    // 100,000 of 400,000 have arrived.
    ASSERT_TRUE(runUntil([&] {
        return manager().rootFolder() && !manager().rootFolder()->files().empty()
            && manager().rootFolder()->files().back()->currentSize() >= 100000;
    }));
    auto entry = manager().rootFolder()->files().back();
    entry->stop();
    // Stopping takes time, as the bytes so far have to be handed over. Both flags must be clear
    // before the state is read and the download resumed.
    ASSERT_TRUE(runUntil([&] { return !entry->isRunning() && !entry->isStopping(); }));
    EXPECT_EQ(entry->state(), Download::State::stopped);
    EXPECT_GE(entry->currentSize(), 100000);
    m_downloads.release();
    manager().resumeDownload(*entry, tab->webView());
    ASSERT_TRUE(runUntil([&] { return entry->state() == Download::State::finished; }))
        << static_cast<int>(entry->state()) << " " << entry->error().value_or("");
    EXPECT_EQ(entry->name(), "report one.pdf") << "under its own name";
    auto data = platform::readFile(downloads() / entry->name());
    ASSERT_TRUE(data);
    EXPECT_EQ(data->size(), 400000u);
    // The right size does not prove the right content: a resume at a wrong offset could repeat or
    // shift bytes. Each byte is therefore compared with the one the server gives for that offset.
    std::size_t wrong = 0;
    for (std::size_t offset = 0; offset < data->size(); ++offset)
        wrong += (*data)[offset] != vu::test::DownloadTestServer::bodyByte(offset);
    EXPECT_EQ(wrong, 0u) << "the bytes that came and the rest, in order";
    auto requests = m_downloads.requests();
    ASSERT_GE(requests.size(), 2u);
    // A missing range or "bytes=0-" would mean that the download began again from the start, which
    // the finished file alone would not show.
    auto range = requests.back().range.value_or("");
    EXPECT_TRUE(range.starts_with("bytes=") && range != "bytes=0-") << "goes on from what came: " << range;
    EXPECT_EQ(requests.back().cookie, "session=abc");
    // The index and a thumbnail are the folder's own; no partial file stays beside the download.
    std::vector<std::string> left;
    for (const auto& file : std::filesystem::directory_iterator(downloads())) {
        auto name = file.path().filename().string();
        if (name != "._files_." && !name.starts_with(".--"))
            left.push_back(name);
    }
    EXPECT_EQ(left, std::vector<std::string> { "report one.pdf" });
}

TEST_P(WebViewDownloadTest, ALinkThatAsksForADownloadIsSavedUnderTheNameItGives)
{
    auto tab = makeTab();
    ASSERT_TRUE(loadAndWait(*tab, "/page", "Page"));
    // The engine heeds the attribute only for a link to the page's own site.
    clickDownloadLink(*tab, url("/second"), "notes.html");
    auto entry = waitForEntry();
    ASSERT_TRUE(entry);
    ASSERT_TRUE(runUntil([&] { return entry->state() == Download::State::finished; }))
        << static_cast<int>(entry->state()) << " " << entry->error().value_or("");
    EXPECT_EQ(entry->name(), "notes.html");
    auto data = platform::readFile(downloads() / "notes.html");
    ASSERT_TRUE(data);
    // The saved body is that of the linked page, under the name from the attribute and not from
    // the address.
    EXPECT_NE(std::string(data->begin(), data->end()).find("<title>Second</title>"), std::string::npos);
    // The page stays.
    EXPECT_EQ(tab->webView()->url()->absoluteString(), url("/page"));
}

TEST_P(WebViewDownloadTest, ADownloadTheServerBreaksOffKeepsTheBytesThatCame)
{
    auto tab = makeTab();
    tab->load(*WebURL::create(m_downloads.url("/bytes/200000/get?disposition=quoted&drop=50000")));
    auto entry = waitForEntry();
    ASSERT_TRUE(entry);
    // WebKitGTK gives no resume data: the download fails rather than stops.
    auto ended = isHeadless() ? Download::State::stopped : Download::State::failed;
    ASSERT_TRUE(runUntil([&] { return entry->state() == ended; }))
        << static_cast<int>(entry->state()) << " " << entry->error().value_or("");
    // How much of the 50,000 bytes gets through before the break is a matter of timing, so only
    // the limits are checked. The total stays at the 200,000 announced.
    EXPECT_GT(entry->currentSize(), 0);
    EXPECT_LE(entry->currentSize(), 50000);
    EXPECT_EQ(entry->totalSize(), 200000);
}

TEST_P(WebViewDownloadTest, AFinishedDownloadTakesTheLabelAndTheFolderOfItsRule)
{
    std::filesystem::create_directories(downloads());
    manager().rootFolder()->createSubfolder("Reports");
    // The rule matches names ending in ".pdf" and has two actions, a label and a move. It is in
    // the settings before the load starts, and its destination folder already exists.
    platform::Dictionary pdfFiles { { "key", "name" }, { "operator", "suffix" }, { "value", ".pdf" } };
    platform::Array actions { platform::Dictionary { { "key", "label" }, { "color", 5 } },
        platform::Dictionary { { "key", "move" }, { "destination", "Reports" } } };
    platform::Dictionary rule { { "rules", platform::Array { pdfFiles } }, { "actions", std::move(actions) } };
    settings().setValue(platform::Value(platform::Array { std::move(rule) }), "downloadsSmartFolderRules");
    auto tab = makeTab();
    tab->load(*WebURL::create(m_downloads.url("/bytes/20000/get?disposition=quoted")));
    // Waits for the file at its destination and not for the entry's state, because the move
    // belongs to what happens once the download has finished.
    ASSERT_TRUE(runUntil([&] { return std::filesystem::exists(downloads() / "Reports" / "report one.pdf"); }));
    EXPECT_FALSE(std::filesystem::exists(downloads() / "report one.pdf"));
    auto reports = DownloadFolder::open(&user(), downloads() / "Reports", false);
    ASSERT_EQ(reports->files().size(), 1u);
    EXPECT_EQ(reports->files()[0]->label(), 5);
    // The recorder may hold other notifications too, so the finished text is looked for among all
    // bodies.
    std::vector<std::string> bodies;
    for (const auto& request : m_notifications.added)
        bodies.push_back(request.body);
    EXPECT_NE(std::ranges::find(bodies, localizedString("DownloadFinished")), bodies.end());
}

// The backend's name becomes part of the test name, so a failure shows which engine it came from.
INSTANTIATE_TEST_SUITE_P(Backends, WebViewDownloadTest, ::testing::ValuesIn(vu::test::tabBackends()),
    [](const auto& info) { return info.param.name; });

} // namespace
