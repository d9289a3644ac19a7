/*
 * Follows a page's download from the tab's request to the finished file, using a local test server
 * and a real web view for each tab backend. The fixture installs the tab services, a notification
 * recorder and a new background session, then activates the user's download manager. Each test
 * loads an address that is answered as an attachment, waits for the entry to appear in the
 * manager's root folder, and checks the entry, the bytes on disk and the cookie the server
 * received. Progress arrives through the run loop, so state is awaited with runUntil before it is
 * read.
 */
#include "app/AppTabServices.h"
#include "app/AppUserServices.h"
#include "browser/tab/BrowserTabTestSupport.h"
#include "downloads/engine/BackgroundDownloadSession.h"
#include "downloads/engine/Download.h"
#include "downloads/engine/DownloadFolder.h"
#include "downloads/engine/DownloadManager.h"
#include "platform/foundation/FileSystem.h"
#include "platform/net/HTTPCookie.h"
#include "platform/services/UserNotificationCenter.h"
#include "platform/web/HTTPCookieStore.h"
#include "platform/web/WebView.h"
#include "platform/web/WebViewConfiguration.h"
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
    void SetUp() override
    {
        BrowserTabTest::SetUp();
        // A skip in the base SetUp does not leave this function by itself, so the rest has to be
        // passed over here.
        if (IsSkipped())
            return;
        AppTabServices::install();
        platform::UserNotificationCenter::setCurrent(&m_notifications);
        // Comes before activate(), so that the manager starts out with a new session and not one
        // left by an earlier test.
        BackgroundDownloadSession::resetShared();
        // The transfers it starts again report to it.
        manager().activate();
    }
    void TearDown() override
    {
        // TearDown also runs after a skipped SetUp, when there may be no user to ask for a
        // manager.
        if (m_user)
            manager().deactivate();
        BackgroundDownloadSession::resetShared();
        // The recorder is a member of this fixture, so the global pointer to it must be cleared
        // before the fixture is destroyed.
        platform::UserNotificationCenter::setCurrent(nullptr);
        TabServices::setCurrent(nullptr);
        // Runs last, because the manager used above is reached through the base fixture's user.
        BrowserTabTest::TearDown();
    }
    DownloadManager& manager() { return user().downloadManager(); }
    std::filesystem::path downloads() { return *user().downloadsFolderURL(); }

    // The page's cookie for the download server's host, in the tab's data store.
    void setPageCookie(vu::BrowserTabView& tab)
    {
        auto cookie = platform::HTTPCookie::create(
            { { "Name", "session" }, { "Value", "abc" }, { "Domain", "127.0.0.1" }, { "Path", "/" } });
        bool stored = false;
        // The store reports back later, so the helper waits for the callback; a page loaded
        // earlier could send its request without the cookie. A failed wait ends this helper but
        // not the test that called it.
        tab.webView()->configuration().websiteDataStore()->httpCookieStore().setCookie(*cookie, [&] { stored = true; });
        ASSERT_TRUE(runUntil([&] { return stored; }));
    }

    vu::test::DownloadTestServer m_downloads;
    platform::UserNotificationRecorder m_notifications;
};

TEST_P(WebViewDownloadTest, AnAttachmentBecomesAnEntryWithAFreeNameProgressAndAnEnd)
{
    std::filesystem::create_directories(downloads());
    // Takes the name the server will suggest, which forces the download to find a free one.
    std::ofstream(downloads() / "report one.pdf") << "mine";
    auto tab = makeTab();
    setPageCookie(*tab);
    tab->load(*WebURL::create(m_downloads.url("/bytes/200000/get?disposition=quoted&cookie=session=abc")));
    // The conditions are ordered so that back() is not reached while the folder is null or has no
    // files. The entry appears only after the tab has handed the download over.
    ASSERT_TRUE(runUntil([&] {
        return manager().rootFolder() && !manager().rootFolder()->files().empty()
            && manager().rootFolder()->files().back()->isRunning();
    }));
    auto entry = manager().rootFolder()->files().back();
    ASSERT_TRUE(runUntil([&] { return entry->state() == Download::State::finished; }));
    // The number goes between the name and its extension. The server's suggestion is kept
    // unchanged beside the name actually used.
    EXPECT_EQ(entry->name(), "report one.2.pdf");
    EXPECT_EQ(entry->serverSuggestedFilename(), "report one.pdf");
    EXPECT_FLOAT_EQ(entry->progress(), 1.0f);
    // Once finished, the entry no longer follows the engine's download.
    EXPECT_FALSE(entry->hasWebDownloadObserver());
    auto data = platform::readFile(downloads() / "report one.2.pdf");
    ASSERT_TRUE(data);
    EXPECT_EQ(data->size(), 200000u);
    EXPECT_EQ(m_downloads.requests()[0].cookie, "session=abc");
}

TEST_P(WebViewDownloadTest, AStoppedDownloadIsFetchedAgainWithThePagesCookie)
{
    auto tab = makeTab();
    setPageCookie(*tab);
    tab->load(
        *WebURL::create(m_downloads.url("/bytes/400000/held.bin?hold=100000&disposition=quoted&cookie=session=abc")));
    // The server holds the answer after 100000 of the 400000 bytes. Waiting for that many means
    // that the stop hits a transfer that has begun and can't have finished.
    ASSERT_TRUE(runUntil([&] {
        return manager().rootFolder() && !manager().rootFolder()->files().empty()
            && manager().rootFolder()->files().back()->currentSize() >= 100000;
    }));
    auto entry = manager().rootFolder()->files().back();
    entry->stop();
    // Stopping is not immediate, so the state is read once the entry is neither running nor still
    // stopping.
    ASSERT_TRUE(runUntil([&] { return !entry->isRunning() && !entry->isStopping(); }));
    // WebKitGTK gives no resume data: the download starts again from its address.
    EXPECT_EQ(entry->state(), isHeadless() ? Download::State::stopped : Download::State::interrupted);
    // The held answer ends, and one more that asks for the whole file again goes through.
    m_downloads.release();
    m_downloads.release();
    // The tab goes along because its data store holds the cookie that the last check expects on
    // the new request.
    manager().resumeDownload(*entry, tab.get());
    ASSERT_TRUE(runUntil([&] { return entry->state() == Download::State::finished; }))
        << static_cast<int>(entry->state()) << " " << entry->error().value_or("");
    auto data = platform::readFile(downloads() / entry->name());
    ASSERT_TRUE(data);
    // The exact size shows that the second attempt did not add to the first: a whole file appended
    // to the 100000 bytes already received would give at least 500000.
    EXPECT_EQ(data->size(), 400000u);
    auto requests = m_downloads.requests();
    // The number of requests may be higher than two, so the cookie is checked on the last one.
    ASSERT_GE(requests.size(), 2u);
    EXPECT_EQ(requests.back().cookie, "session=abc");
}

// Runs each test once per backend and adds the backend's name to the test's name.
INSTANTIATE_TEST_SUITE_P(Backends, WebViewDownloadTest, ::testing::ValuesIn(vu::test::tabBackends()),
    [](const auto& info) { return info.param.name; });

} // namespace
