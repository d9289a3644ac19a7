/*
 * Checks how a user's download manager decides what to download, reports progress, finds its
 * folders and cleans up, and then runs whole transfers against a local test server. The first
 * fixture imitates running downloads: entries in the root folder get a held transfer and sizes set
 * by hand, so the sums behind the badge and the live activity are exact. The second logs the user
 * in first, starts downloads by address and waits for a state before it compares. The live
 * activity, the user defaults and the download session are shared by the process, so what a test
 * leaves there must be undone.
 */
#include "DownloadEngineTest.h"

#include "foundation/storage/LiveActivityManager.h"
#include "platform/net/HTTPURLResponse.h"
#include "platform/net/URLSession.h"
#include "platform/web/Download.h"
#include "users/KioskUser.h"

using namespace vu;

namespace {

class DownloadManagerTest : public vu::test::DownloadEngineTest {
protected:
    // The live activity manager outlives the test. A leftover id would keep the next test from
    // requesting an activity, and a leftover stamp could hold back its first update.
    void TearDown() override
    {
        LiveActivityManager::shared().setActivityId(std::nullopt);
        LiveActivityManager::shared().setActivityTimestamp(0);
        DownloadEngineTest::TearDown();
    }
    void advance(double seconds) { m_clock.advance(platform::RunLoop::Duration(seconds)); }
    // An entry of the root folder that runs, with its sizes.
    std::shared_ptr<Download> running(const std::string& name, std::int64_t received, std::int64_t expected)
    {
        auto folder = root();
        auto entry = Download::makeWithURL(
            *folder, platform::URL::create("https://x.test/" + name), std::nullopt, std::nullopt, false);
        folder->addDownload(entry, false);
        auto webDownload = m_web.emplace_back(std::make_shared<HeldDownload>());
        entry->setWebDownload(webDownload);
        entry->updateProgress(received, expected);
        return entry;
    }

    // A web view's download that never loads: it only stands for a running transfer.
    class HeldDownload final : public platform::Download {
    public:
        HeldDownload()
            : platform::Download(platform::URLRequest(*platform::URL::create("https://x.test/held")), {})
        {
        }
        // Answers at once and without resume data, so stopping an entry does not wait for a
        // transfer that will not end by itself. The completion may be empty and is checked before
        // the call.
        void cancel(std::function<void(std::optional<platform::Data>)> completion) override
        {
            if (completion)
                completion(std::nullopt);
        }
    };
    // Keeps the held downloads alive for the whole test, whatever the entries do with theirs.
    std::vector<std::shared_ptr<HeldDownload>> m_web;
};

TEST_F(DownloadManagerTest, DecidesByAttachmentShowabilityAndTheTwoLists)
{
    // One question to the manager and the expected answer. Where canShow and response are empty,
    // the question is asked about a link before anything was loaded. The field initial is the
    // engine's own word, which the manager may keep or overrule.
    struct Case {
        const char* what;
        const char* url;
        std::optional<bool> canShow;
        std::optional<platform::HTTPHeaderFields> response;
        bool initial;
        bool download;
    };
    using Fields = platform::HTTPHeaderFields;
    // The rows come in pairs that differ in one point. The type served beats the address: a.zip
    // sent as text/html is not downloaded. An attachment turns a PDF from shown to downloaded, but
    // not a font. A zip behind a blob address stays with the engine's false, although the same
    // type at a web address is downloaded.
    std::vector<Case> cases {
        { "zip served as zip", "https://x.test/a.zip", true, Fields { { "Content-Type", "application/zip" } }, false,
            true },
        { "zip link served as a page", "https://x.test/a.zip", true, Fields { { "Content-Type", "text/html" } }, false,
            false },
        { "font as attachment", "https://x.test/f.ttf", true,
            Fields { { "Content-Type", "application/x-font-ttf" }, { "Content-Disposition", "attachment" } }, false,
            false },
        { "pdf shown", "https://x.test/a.pdf", true, Fields { { "Content-Type", "application/pdf" } }, false, false },
        { "pdf as attachment", "https://x.test/a.pdf", true,
            Fields { { "Content-Type", "application/pdf" }, { "Content-Disposition", "attachment; filename=a.pdf" } },
            false, true },
        { "link to a zip", "https://x.test/a.zip", std::nullopt, std::nullopt, false, false },
        { "link the engine downloads", "https://x.test/a.zip", std::nullopt, std::nullopt, true, true },
        { "link to a torrent", "https://x.test/a.TORRENT", std::nullopt, std::nullopt, false, false },
        { "data address keeps the engine's word", "data:text/plain,x", std::nullopt, std::nullopt, true, true },
        { "blob address keeps the engine's word", "blob:https://x.test/1", true,
            Fields { { "Content-Type", "application/zip" } }, false, false },
        { "not showable", "https://x.test/a.xyz", false, Fields { { "Content-Type", "text/x-thing" } }, false, true },
        { "a calendar always", "https://x.test/c", true, Fields { { "Content-Type", "text/calendar" } }, false, true },
    };
    for (const auto& test : cases) {
        auto url = platform::URL::create(test.url);
        // Declared inside the loop so that a row without headers passes a null pointer, and a row
        // with headers passes one that stays valid during the call.
        std::optional<platform::HTTPURLResponse> response;
        if (test.response)
            response.emplace(*url, 200, *test.response);
        EXPECT_EQ(manager().shouldDownloadResponse(url, test.canShow, response ? &*response : nullptr, test.initial),
            test.download)
            << test.what;
    }
    // The user's own list: an extension entry with state 1 downloads, one that is off is passed by,
    // and so is one without a pattern.
    user().settings().setValue(
        platform::Value(platform::Array { platform::Value(platform::Dictionary { { "state", 0 }, { "value", "*" } }),
            platform::Value(platform::Dictionary { { "state", 1 } }),
            platform::Value(platform::Dictionary { { "state", "1" }, { "value", "txt" } }),
            platform::Value(platform::Dictionary { { "state", 1 }, { "value", "t?t" } }) }),
        "downloadFileExtensions");
    // Asked for a bare link, without a response. The built-in rules leave such a zip link alone,
    // as in the table above, so the true here comes from the user's list.
    EXPECT_TRUE(
        manager().shouldDownloadResponse(platform::URL::create("https://x.test/a.txt"), std::nullopt, nullptr, false));
    EXPECT_FALSE(
        manager().shouldDownloadResponse(platform::URL::create("https://x.test/a.zip"), std::nullopt, nullptr, false));
    // The user's type list, whose first entry decides: "show" wins over an attachment. The rule was
    // once read after its list had gone, so the freed entry's state decided.
    user().settings().setValue(
        platform::Value(platform::Array { platform::Value(platform::Dictionary { { "state", 3 }, { "value", "application/pdf" } }) }),
        "downloadMimeTypes");
    // The same headers gave a download in the table above. Now the user's entry with state 3 is
    // asked first and keeps the PDF in the browser.
    platform::HTTPURLResponse attachment(*platform::URL::create("https://x.test/b.pdf"), 200,
        platform::HTTPHeaderFields { { "Content-Type", "application/pdf" }, { "Content-Disposition", "attachment" } });
    EXPECT_FALSE(manager().shouldDownloadResponse(platform::URL::create("https://x.test/b.pdf"), true, &attachment, false));

    // For the kiosk user the answer is no even when the content cannot be shown and the engine
    // itself wants to download.
    auto& kiosk = UserManager::shared().kioskUser();
    EXPECT_FALSE(kiosk.downloadManager().shouldDownloadResponse(
        platform::URL::create("https://x.test/a.zip"), false, nullptr, true));
}

TEST_F(DownloadManagerTest, TheProgressCodeSumsTheKnownTotalsAndTheBadgeCountsWhatRuns)
{
    EXPECT_EQ(manager().updateBadge(), 0);
    EXPECT_EQ(m_notifications.badgeCount(), 0);
    // The sums are 50 + 150 = 200 of 100 + 300 = 400 bytes, which is 50 percent, and the code is 2
    // more than that: 52. This leaves 0 free for nothing running and 1 for downloads without a
    // known total.
    running("a", 50, 100);
    running("b", 150, 300);
    EXPECT_EQ(manager().updateBadge(), 52);
    // A download without a total adds to neither sum, not even its 10 bytes, so the code stays 52.
    // The badge still counts it and goes to 3.
    running("c", 10, -1);
    EXPECT_EQ(manager().updateBadge(), 52);
    EXPECT_EQ(m_notifications.badgeCount(), 3);
    // The stopped entries must drop out of the sums, and the loop has to run first so that the
    // stops are carried through. After that d alone is running, with no total, which gives 1.
    for (const auto& entry : root()->files())
        entry->stop();
    platform::RunLoop::main().runUntilIdle();
    running("d", 10, -1);
    EXPECT_EQ(manager().updateBadge(), 1);
}

TEST_F(DownloadManagerTest, TheLiveActivityFollowsTheRunningDownloadsAtMostEveryFiveSeconds)
{
    // A download is running, but the setting is off, so the first call must not request an
    // activity.
    running("only.zip", 4, 10);
    manager().updateLiveActivity();
    EXPECT_TRUE(m_activities.requestedActivities().empty());

    user().settings().setValue(platform::Value(true), "downloadLiveActivity");
    manager().updateLiveActivity();
    ASSERT_EQ(m_activities.requestedActivities().size(), 1u);
    EXPECT_EQ(m_activities.requestedActivities()[0].first, "Downloads");
    EXPECT_EQ(m_activities.requestedActivities()[0].second.name, "only.zip");
    EXPECT_EQ(m_activities.requestedActivities()[0].second.count, 1);
    // The request leaves the stamp as it was: the first update follows at once.
    manager().updateLiveActivity();
    EXPECT_EQ(m_activities.updates().size(), 1u);
    // Counted from the first update: after 2 seconds the call sends nothing, and after 2 + 4 = 6
    // seconds the five have passed and the second update goes out.
    advance(2);
    manager().updateLiveActivity();
    EXPECT_EQ(m_activities.updates().size(), 1u);
    advance(4);
    manager().updateLiveActivity();
    EXPECT_EQ(m_activities.updates().size(), 2u);

    // Swiped away: nothing is sent or requested while the manager still names it.
    m_activities.dismissActivity(*LiveActivityManager::shared().activityId());
    // Moves past the five seconds, so the limit cannot be the reason that nothing is sent. The
    // remembered id is what blocks a new request after the person swiped the activity away.
    advance(6);
    manager().updateLiveActivity();
    EXPECT_EQ(m_activities.updates().size(), 2u);
    EXPECT_EQ(m_activities.requestedActivities().size(), 1u);

    // Turning the setting off does not end the activity by itself; the next call notices it and
    // drops the id.
    user().settings().setValue(platform::Value(false), "downloadLiveActivity");
    manager().updateLiveActivity();
    EXPECT_FALSE(LiveActivityManager::shared().activityId());
}

TEST_F(DownloadManagerTest, TheContentStateCountsUnknownTotalsByWhatArrived)
{
    // For c, whose total is unknown, the 5 bytes received count on both sides: the total is 10 +
    // 20 + 5 = 35 and the current size 4 + 8 + 5 = 17. This differs from the badge's code, which
    // leaves such downloads out.
    std::vector<std::shared_ptr<Download>> downloads { running("a", 4, 10), running("b", 8, 20), running("c", 5, -1) };
    auto content = liveActivityContentState(downloads);
    EXPECT_EQ(content.count, 3);
    EXPECT_EQ(content.totalSize, 35);
    EXPECT_EQ(content.currentSize, 17);
    // With several downloads the name becomes a count; the single one in the test before gave its
    // own file name.
    EXPECT_EQ(content.name, "3 Downloads");
}

TEST_F(DownloadManagerTest, PathsFoldersAndTheFolderTree)
{
    // The directories are made before root() is first asked for, so that the folder finds them
    // when it reads its contents.
    std::filesystem::create_directories(downloads() / "a" / "b");
    std::filesystem::create_directories(downloads() / ".hidden");
    std::filesystem::create_directories(downloads() / "Inbox");
    auto base = root()->folderURL();
    EXPECT_EQ(manager().folderURL(std::nullopt), base);
    EXPECT_EQ(manager().folderURL("/"), base);
    EXPECT_EQ(manager().folderURL("/a/b"), downloads() / "a" / "b");
    // A path that climbs above the downloads gives no folder at all, instead of being cut back to
    // the root. Callers must be ready for an empty result.
    EXPECT_EQ(manager().folderURL("/../x"), std::nullopt);
    EXPECT_EQ(manager().folderForPath("/"), root());
    // A leading slash makes no difference, and asking twice gives the same folder object, so
    // changes made through one are seen through the other.
    EXPECT_EQ(manager().folderForPath("/a"), manager().folderForPath("a"));

    // A copy of the list, so that the search and the end it is compared with belong to the same
    // container.
    auto entries = root()->files();
    auto folderEntry = std::ranges::find_if(entries, [](const auto& entry) { return entry->name() == "a"; });
    ASSERT_NE(folderEntry, entries.end());
    // The path of a folder entry ends in a slash.
    EXPECT_EQ(manager().filePath(**folderEntry), (downloads() / "a").string() + "/");

    // The tree is listed parent before child, with the depth first in each entry: 0 for the root,
    // shown as Downloads, 1 for a, 2 for b. The hidden folder and the Inbox exist on disk but are
    // left out, which is why three entries remain.
    auto tree = manager().folderTree(0, std::nullopt);
    ASSERT_EQ(tree.size(), 3u);
    EXPECT_EQ(tree[0], (DownloadManager::FolderTreeEntry { 0, base, "Downloads" }));
    EXPECT_EQ(tree[1], (DownloadManager::FolderTreeEntry { 1, downloads() / "a", "a" }));
    EXPECT_EQ(tree[2], (DownloadManager::FolderTreeEntry { 2, downloads() / "a" / "b", "b" }));
}

TEST_F(DownloadManagerTest, OwnsTheTasksItsIndexNames)
{
    // The index is written straight to disk, without a folder object or a login: ownership of a
    // task is answered from the identifiers stored in the user's current downloads folder.
    platform::writePropertyListFile(downloads() / DownloadFolder::kIndexFileName,
        platform::Value(
            platform::Array { platform::Value(platform::Dictionary { { "name", "a" }, { "identifier", 12 } }) }));
    EXPECT_TRUE(DownloadManager::ownsTask(12, user()));
    EXPECT_FALSE(DownloadManager::ownsTask(13, user()));
    EXPECT_FALSE(DownloadManager::ownsTask(12, UserManager::shared().adminUser()));
    // Naming the user as owner of the shared folder changes which folder is current, and with it
    // the index that is read. Task 12 stands in the private index, so the answer turns to false.
    // The key is removed at the end because the defaults outlive the test.
    platform::UserDefaults::standard().setObject("downloadsUserID", platform::Value(user().id()));
    EXPECT_EQ(DownloadManager::currentDownloadsFolderURL(user()), StorageManager::shared().sharedDownloadsFolder());
    EXPECT_FALSE(DownloadManager::ownsTask(12, user()));
    platform::UserDefaults::standard().removeObjectForKey("downloadsUserID");
}

TEST_F(DownloadManagerTest, ActivationJoinsTheSessionOnceAndLogoutLeavesIt)
{
    login(user());
    EXPECT_TRUE(manager().isActive());
    // The login has activated the manager already. A second call must not add it to the session
    // again, or it would hear of each event twice.
    manager().activate();
    EXPECT_EQ(BackgroundDownloadSession::shared().listeners(), std::vector<DownloadManager*> { &manager() });
    // Cleared so that the count below covers the two deactivations alone. The second one finds no
    // listener to remove but still sets the badge, hence 2.
    m_notifications.badgeCounts.clear();
    manager().deactivate();
    EXPECT_TRUE(BackgroundDownloadSession::shared().listeners().empty());
    manager().deactivate();
    EXPECT_EQ(m_notifications.badgeCounts.size(), 2u);
}

TEST_F(DownloadManagerTest, LeftoverTransferFilesGoOnlyWhenNothingCanNeedThem)
{
    auto store = m_root / "Caches" / platform::Bundle::bundleIdentifier();
    auto session = BackgroundDownloadSession::shared().urlSession();
    writeFile(store / "91.download", "left over");
    writeFile(m_root / "tmp" / "CFNetwork.tmp", "not ours");

    // An unfinished entry with resume data may still need the partial file in the store, so as
    // long as it is listed the cleanup has to leave 91.download alone.
    auto waiting = Download::makeWithDictionary(
        *root(), { { "name", "w" }, { "finished", false }, { "resumeData", platform::Data { 1 } } });
    root()->addDownload(waiting, false);
    manager().removeTemporaryDownloadFiles();
    // The removal may happen later, so the test waits even where it expects the file to survive;
    // otherwise the check could pass too early.
    vu::test::settle();
    EXPECT_TRUE(std::filesystem::exists(store / "91.download"));

    // The waiting entry is the one at index 0. With it gone nothing can resume, and the leftover
    // may be deleted, while the temporary file that belongs to the system stays.
    root()->deleteDownload(0);
    manager().removeTemporaryDownloadFiles();
    vu::test::settle();
    EXPECT_FALSE(std::filesystem::exists(store / "91.download"));
    EXPECT_TRUE(std::filesystem::exists(m_root / "tmp" / "CFNetwork.tmp"));
}

// MARK: - Downloads of an address

class URLDownloadTest : public DownloadManagerTest {
protected:
    // The login has to come before a download is started, since it activates the manager and so
    // makes it a listener of the background session.
    void SetUp() override
    {
        DownloadManagerTest::SetUp();
        login(user());
    }
    // Name and value are fixed, so the header expected at the server is session=abc, and the
    // domain alone decides whether a request may carry it.
    static platform::HTTPCookie cookie(std::string domain)
    {
        return *platform::HTTPCookie::create(
            { { "Name", "session" }, { "Value", "abc" }, { "Domain", std::move(domain) }, { "Path", "/" } });
    }
    // A new server for each test, so its list of requests starts empty and can be checked by
    // index.
    vu::test::DownloadTestServer m_server;
};

TEST_F(URLDownloadTest, StartsInTheRootFolderWithTheCookiesOfItsAddress)
{
    // The query makes the server ask for the cookie. Two cookies are handed in, but the one for
    // other.test does not fit the address, so exactly one pair may arrive. The given name replaces
    // secret.bin from the address.
    manager().startURLDownload(platform::URL::create(m_server.url("/bytes/1000/secret.bin?cookie=session=abc")),
        std::string("mine.bin"), platform::URL::create("https://referrer.test/page"),
        { cookie("127.0.0.1"), cookie("other.test") });
    // The entry is appended to the root folder during the call, so the last one is this download.
    auto download = root()->files().back();
    ASSERT_TRUE(waitUntilIdle(*download));
    EXPECT_EQ(download->state(), Download::State::finished);
    EXPECT_EQ(download->name(), "mine.bin");
    EXPECT_EQ(m_server.requests()[0].cookie, "session=abc");
}

TEST_F(URLDownloadTest, AFinishedDownloadTakesTheLabelAndTheFolderOfItsRule)
{
    root()->createSubfolder("Archive");
    setLabelAndFolderRule(6, "Archive");
    manager().startURLDownload(
        platform::URL::create(m_server.url("/bytes/1000/parts.bin")), std::nullopt, std::nullopt, {});
    // Waits for the file in its final place instead of watching the entry, because the rule runs
    // after the transfer has finished and takes the file out of the root folder.
    ASSERT_TRUE(vu::test::runUntil([&] { return std::filesystem::exists(downloads() / "Archive" / "parts.bin"); }));
    EXPECT_FALSE(std::filesystem::exists(downloads() / "parts.bin"));
    auto archive = DownloadFolder::open(&user(), downloads() / "Archive", false);
    ASSERT_EQ(archive->files().size(), 1u);
    EXPECT_EQ(archive->files()[0]->label(), 6);
}

TEST_F(URLDownloadTest, ARedirectToAnotherHostCarriesOnlyItsOwnCookies)
{
    auto target = m_server.otherHostURL("/bytes/10/x.bin");
    manager().startURLDownload(platform::URL::create(m_server.url("/redirect/2?to=" + target)), std::nullopt,
        std::nullopt, { cookie("127.0.0.1") });
    auto download = root()->files().back();
    ASSERT_TRUE(waitUntilIdle(*download));
    auto requests = m_server.requests();
    // Two redirects on the first host and then the file on the other make three requests. The
    // first two carry the cookie, and the third must not, as its host is not the cookie's domain.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].cookie, "session=abc");
    EXPECT_EQ(requests[1].cookie, "session=abc");
    EXPECT_EQ(requests[2].cookie, std::nullopt);
    EXPECT_EQ(download->state(), Download::State::finished);
}

TEST_F(URLDownloadTest, ResumeDataInTheIndexKeepsNoCookieAndTheResumeSendsTheCookieOfNow)
{
    // The server holds back after 100000 of 400000 bytes until it is released, so the download is
    // certainly unfinished when it is stopped.
    manager().startURLDownload(
        platform::URL::create(m_server.url("/bytes/400000/c.bin?hold=100000&cookie=session=abc")), std::nullopt,
        std::nullopt, { cookie("127.0.0.1") });
    auto download = root()->files().back();
    ASSERT_TRUE(vu::test::runUntil([&] { return download->currentSize() >= 100000; }));
    download->stop();
    // Stopping is not immediate, so the index is read once the state has changed and the resume
    // data has had its chance to be stored.
    ASSERT_TRUE(vu::test::runUntil([&] { return download->state() == Download::State::stopped; }));
    // The address asks for the cookie by name; the header itself is not kept.
    auto index = readText(root()->indexFile());
    EXPECT_NE(index.find("resumeData"), std::string::npos);
    EXPECT_EQ(index.find("Cookie"), std::string::npos);
    // The server is released before the resume, or the rest would be held back again. The cookie
    // is handed in anew because the index holds none that the resume could use.
    m_server.release();
    download->resume({ cookie("127.0.0.1") });
    ASSERT_TRUE(waitUntilIdle(*download));
    EXPECT_EQ(download->state(), Download::State::finished);
}

} // namespace
