#include "browser/window/BrowserWindowTestSupport.h"

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/ImageCodec.h"
#include "platform/runloop/ManualClock.h"
#include "platform/runloop/RunLoop.h"
#include "platform/ui/ImageView.h"
#include "support/RunUntil.h"
#include "support/TemporaryFolder.h"
#include "models/tabs/history/TabsHistory.h"
#include "models/tabs/store/TabSession.h"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <httplib.h>

#include <algorithm>
#include <mutex>

namespace vu::test {

class BrowserWindowRestoreTest : public BrowserWindowTest {
protected:
    void store(std::string_view browserId, const platform::Array& records)
    {
        auto& sessions = user().tabSession().mutableSessions();
        platform::Dictionary pane;
        pane["tabs"] = platform::Value(records);
        platform::Dictionary window;
        window[std::string(browserId)] = platform::Value(pane);
        sessions["session-1"] = platform::Value(window);
    }

    static std::vector<std::string> ids(const BrowserViewController& pane)
    {
        std::vector<std::string> all;
        for (auto* tab : pane.tabs())
            all.push_back(tab->id());
        return all;
    }

    void postGroupChange(const BrowserViewController& pane, std::string group)
    {
        TabSession::GroupChange change { "session-1", pane.browserId(), std::move(group) };
        platform::NotificationCenter::defaultCenter().post(
            TabSession::kTabGroupHasChangedNotification, {}, change.userInfo());
    }
};

TEST_F(BrowserWindowRestoreTest, StoredRecordsComeBackAsTabsAndBrokenOnesGetTheDefaultPage)
{
    auto pinned = record("t2", url("/c"), true);
    pinned["pinned"] = platform::Value(true);
    auto wrongTypes = record("t3", "", false);
    wrongTypes["url"] = platform::Value(std::int64_t { 7 });
    wrongTypes["private"] = platform::Value(std::string("yes"));
    store("pane-1", { platform::Value(record("t1", url("/b"))), platform::Value(pinned), platform::Value(wrongTypes),
                        platform::Value(record("t4", "::not an address")) });

    auto pane = makePane();
    EXPECT_EQ(ids(*pane), (std::vector<std::string> { "t1", "t2", "t3", "t4" }));
    EXPECT_EQ(paths(*pane), (std::vector<std::string> { "/b", "/c", "/a", "/a" }));
    EXPECT_EQ(pane->activeTabIndex(), 1);
    EXPECT_TRUE(pane->tabs()[1]->isPinned());
    EXPECT_FALSE(pane->tabs()[2]->isPrivate());
    EXPECT_FALSE(pane->isRestoringTabs());
}

TEST_F(BrowserWindowRestoreTest, TwoPanesOfAWindowEachRestoreTheirOwnTabs)
{
    store("pane-1", { platform::Value(record("t1", url("/b"), true)) });
    auto& window = *user().tabSession().mutableSessions()["session-1"].dictionary();
    platform::Dictionary second;
    second["tabs"] = platform::Value(platform::Array { platform::Value(record("t9", url("/e"), true)) });
    window["pane-2"] = platform::Value(second);

    auto first = makePane(&user(), "pane-1");
    auto other = makePane(&user(), "pane-2");
    EXPECT_EQ(paths(*first), (std::vector<std::string> { "/b" }));
    EXPECT_EQ(paths(*other), (std::vector<std::string> { "/e" }));
}

TEST_F(BrowserWindowRestoreTest, APaneWhoseUserIsDeletedBeforeItsStartStartsWithoutUser)
{
    auto leaving = std::make_unique<User>(User::makeIdentifier(), true, UserType::custom, "Bo");
    auto pane = BrowserViewController::make({ "pane-9", "session-1", leaving.get(), false, 1 });
    m_panes.push_back(pane);
    pane->view().setFrame({ 0, 0, 1000, 700 }); // the start now waits on the main loop
    leaving.reset();
    platform::RunLoop::main().runUntilIdle();
    EXPECT_EQ(pane->user(), nullptr);
    EXPECT_TRUE(pane->tabs().empty()) << "the layout without user shows no tab";
}

TEST_F(BrowserWindowRestoreTest, RestoringWhatIsOpenChangesNothingAndOpenAtLaunchReplacesTheTabs)
{
    store("pane-1", { platform::Value(record("t1", url("/b"))), platform::Value(record("t2", url("/c"), true)) });
    auto pane = makePane();
    auto* first = pane->tabs()[0];

    // Coming back with the same records: the tabs stay the same objects.
    pane->restoreTabs(true);
    EXPECT_EQ(pane->tabs()[0], first);
    EXPECT_EQ(ids(*pane), (std::vector<std::string> { "t1", "t2" }));

    // The start page at launch: one tab, the replaced ones in the closed-tab history.
    settings().setValue(platform::Value(std::int64_t { 2 }), "openAtLaunch");
    int before = user().tabsHistory().count();
    pane->restoreTabs(true);
    EXPECT_EQ(paths(*pane), (std::vector<std::string> { "quickstarter:" }));
    EXPECT_EQ(user().tabsHistory().count(), before + 2);

    // Private mode that clears its history keeps them out of it.
    settings().setValue(platform::Value(std::int64_t { 3 }), "openAtLaunch");
    settings().setValue(platform::Value(true), "privateMode");
    settings().setValue(platform::Value(true), "privateModeClearTabsHistory");
    before = user().tabsHistory().count();
    pane->restoreTabs(true);
    EXPECT_EQ(paths(*pane), (std::vector<std::string> { "about:blank" }));
    EXPECT_EQ(user().tabsHistory().count(), before);

    // Without the launch flag a second restore rebuilds nothing.
    pane->restoreTabs(false);
    EXPECT_EQ(paths(*pane), (std::vector<std::string> { "about:blank" }));
}

TEST_F(BrowserWindowRestoreTest, AnotherPaneWithTheSameStoreBringsTheSameTabsBack)
{
    platform::ManualClock clock;
    auto pane = makePane();
    pane->newTab(webURL("/b"), { .background = false });
    pane->newTab(webURL("/c"), { .background = true });
    // A tab stores the pane's tabs again a moment after its page finished.
    ASSERT_TRUE(runUntil([&] {
        clock.advance(std::chrono::milliseconds(10));
        return pane->tabs()[1]->title() == "B" && !pane->tabs()[1]->isLoading();
    }));
    clock.advance(std::chrono::seconds(1));
    auto before = ids(*pane);
    pane->tearDown();

    auto again = makePane();
    EXPECT_EQ(ids(*again), before);
    EXPECT_EQ(paths(*again), (std::vector<std::string> { "/a", "/b", "/c" }));
    EXPECT_EQ(again->activeTabIndex(), 1);
}

// A session of many tabs starts one web view, for the shown tab; the others read their address and
// title from their records, are saved and switched between groups without one, and make theirs
// when first shown.
TEST_F(BrowserWindowRestoreTest, ARestoredSessionMakesOneWebViewAndEachTabItsOwnWhenFirstShown)
{
    constexpr int kCount = 40;
    const std::vector<std::string> pages { "/a", "/b", "/c", "/d", "/e" };
    platform::Array records;
    for (int index = 0; index < kCount; ++index) {
        auto entry = record(fmt::format("t{}", index), url(pages[index % pages.size()]), index == kCount - 1);
        entry["title"] = platform::Value(fmt::format("Stored {}", index));
        records.push_back(platform::Value(std::move(entry)));
    }
    store("pane-1", records);

    auto pane = makePane();
    auto withWebView = [&] { return std::ranges::count_if(pane->tabs(), [](auto* tab) { return tab->webView() != nullptr; }); };
    ASSERT_EQ(pane->tabs().size(), std::size_t { kCount });
    EXPECT_EQ(withWebView(), 1);
    EXPECT_EQ(pane->activeTabIndex(), kCount - 1);
    EXPECT_NE(pane->tabs()[kCount - 1]->webView(), nullptr);
    for (int index = 0; index < kCount - 1; ++index) {
        EXPECT_EQ(pane->tabs()[index]->title(), fmt::format("Stored {}", index));
        EXPECT_EQ(paths(*pane)[index], pages[index % pages.size()]);
    }

    // The session saves every tab as its record holds it.
    pane->saveTabs();
    auto saved = storedTabs(*pane);
    ASSERT_EQ(saved.size(), std::size_t { kCount });
    EXPECT_EQ((*saved[3].dictionary())["title"].stringValue(), "Stored 3");
    EXPECT_EQ((*saved[3].dictionary())["url"].stringValue(), url("/d"));

    // A group switch and back restores the tabs, again with one web view.
    auto work = user().tabSession().addGroup("Work");
    pane->switchTabGroup(work);
    pane->switchTabGroup(std::string());
    ASSERT_EQ(pane->tabs().size(), std::size_t { kCount });
    EXPECT_EQ(withWebView(), 1);
    EXPECT_EQ(pane->tabs()[7]->title(), "Stored 7");

    // Shown, a tab makes its web view and loads its page.
    pane->activateTab(2);
    auto* shown = pane->tabs()[2];
    ASSERT_NE(shown->webView(), nullptr);
    EXPECT_FALSE(shown->isPurged());
    EXPECT_TRUE(runUntil([&] { return shown->title() == "C" && !shown->isLoading(); }));
    EXPECT_EQ(withWebView(), 2);
}

// At a restart every tab shows what the session kept of it at once: its stored title in the
// strip and the tab list, and the shown tab its stored picture until its page has loaded. A
// save while the page is still loading keeps the stored picture instead of a blank one.
TEST_F(BrowserWindowRestoreTest, RestoredTabsShowTheirStoredTitlesAndPicturesUntilTheirPagesLoad)
{
    auto pixels = platform::Bitmap::create(120, 120).value();
    for (int y = 0; y < 120; ++y) {
        for (int x = 0; x < 120; ++x)
            pixels->setPixel(x, y, { 200, 30, 30, 255 });
    }
    auto jpeg = platform::encodeJPEG(*pixels, 0.7).value();
    auto folder = user().tabSession().sessionFolder();
    ASSERT_TRUE(folder);
    std::filesystem::create_directories(*folder);
    const std::string stored(jpeg.begin(), jpeg.end());
    for (const auto* id : { "back", "shown" })
        ASSERT_TRUE(writeFile(*folder / (std::string(id) + ".jpg"), stored));

    // The shown tab's page answers only once the checks of what was restored are done: the tab
    // loads it at once, and a quick answer would replace the stored title and picture before them.
    RawServer pageServer([&](RawServer::Connection& connection, int) {
        pageServer.waitForRelease();
        connection.send("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\n\r\n"
                        "<html><head><title>C</title></head><body>C</body></html>");
    });
    auto background = record("back", url("/b"));
    background["title"] = platform::Value(std::string("Stored B"));
    auto active = record("shown", pageServer.url("/c"), true);
    active["title"] = platform::Value(std::string("Stored C"));
    store("pane-1", { platform::Value(background), platform::Value(active) });

    auto pane = makePane();
    ASSERT_EQ(pane->tabs().size(), 2u);
    auto* shown = pane->tabs()[1];
    EXPECT_EQ(pane->tabs()[0]->title(), "Stored B");
    EXPECT_EQ(shown->title(), "Stored C");
    auto* placeholder = shown->storedSnapshotView();
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(placeholder->superview(), shown);
    ASSERT_TRUE(placeholder->image());
    EXPECT_EQ(placeholder->image()->size(), (platform::Size { 120, 120 }));
    EXPECT_EQ(pane->tabs()[0]->storedSnapshotView(), nullptr);
    auto held = placeholder->sharedView();

    // A save before the page has loaded keeps both stored pictures and titles.
    pane->saveTabs();
    platform::RunLoop::main().runUntilIdle();
    EXPECT_EQ(readFile(*folder / "shown.jpg"), stored);
    EXPECT_EQ(readFile(*folder / "back.jpg"), stored);
    auto saved = storedTabs(*pane);
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_EQ((*saved[1].dictionary())["title"].stringValue(), "Stored C");

    // Once the page has loaded it stands in for the picture.
    pageServer.release();
    ASSERT_TRUE(runUntil([&] { return shown->title() == "C" && !shown->isLoading(); }));
    EXPECT_EQ(shown->storedSnapshotView(), nullptr);
    EXPECT_EQ(held->superview(), nullptr);
}

// The history a tab had comes back when it is first shown after a restart.
TEST_F(BrowserWindowRestoreTest, ATabRestoredInTheBackgroundGetsItsHistoryBackWhenShown)
{
    platform::ManualClock clock;
    auto pane = makePane();
    auto tab = pane->newTab(webURL("/b"), { .background = false });
    auto finished = [&](BrowserTabView& each, const std::string& title) {
        return runUntil([&] {
            clock.advance(std::chrono::milliseconds(10));
            return each.title() == title && !each.isLoading();
        });
    };
    ASSERT_TRUE(finished(*tab, "B"));
    tab->load(webURL("/c"));
    ASSERT_TRUE(finished(*tab, "C"));
    pane->activateTab(0);
    clock.advance(std::chrono::seconds(1));
    pane->saveTabs();
    pane->tearDown();

    auto again = makePane();
    ASSERT_EQ(again->tabs().size(), 2u);
    auto* restored = again->tabs()[1];
    EXPECT_EQ(restored->webView(), nullptr);
    EXPECT_EQ(restored->title(), "C");
    again->activateTab(1);
    ASSERT_TRUE(finished(*restored, "C"));
    EXPECT_TRUE(restored->canGoBack());
}

// A page that asked for dialogs in a loop when the app last ran would hold the person again at
// once: its tab comes back shown but without its page, and loads it only when reloaded.
TEST_F(BrowserWindowRestoreTest, ATabWhosePageAskedInALoopComesBackWithoutItsPage)
{
    auto looping = record("t1", url("/b"), true);
    looping["dialogLoop"] = platform::Value(true);
    store("pane-1", { platform::Value(looping), platform::Value(record("t2", url("/c"))) });

    auto pane = makePane();
    ASSERT_EQ(paths(*pane), (std::vector<std::string> { "/b", "/c" }));
    ASSERT_EQ(pane->activeTabIndex(), 0);
    auto* waiting = pane->tabs()[0];
    EXPECT_EQ(waiting->webView(), nullptr);
    EXPECT_EQ(waiting->title(), "T");
    pane->activateTab(1);
    ASSERT_TRUE(runUntil([&] { return pane->tabs()[1]->title() == "C" && !pane->tabs()[1]->isLoading(); }))
        << "a tab without the mark loads when shown";
    pane->activateTab(0);
    platform::RunLoop::main().runUntilIdle();
    EXPECT_EQ(waiting->webView(), nullptr) << "shown again, it still waits";
    pane->saveTabs();
    auto stored = storedTabs(*pane);
    ASSERT_FALSE(stored.empty());
    auto* flag = platform::find(*stored[0].dictionary(), "dialogLoop");
    EXPECT_TRUE(flag && flag->isBoolean() && flag->boolValue()) << "and keeps waiting at the start after";

    waiting->reload();
    EXPECT_TRUE(runUntil([&] { return waiting->title() == "B" && !waiting->isLoading(); }));
}

// The same page in a group changed elsewhere takes the tab's place without its page too.
TEST_F(BrowserWindowRestoreTest, AChangedGroupElsewhereBringsALoopingPageWithoutItsPage)
{
    auto pane = makePane();
    pane->newTab(webURL("/b"), { .background = false });
    auto* shown = pane->tabs()[1];
    ASSERT_TRUE(runUntil([&] { return shown->title() == "B" && !shown->isLoading(); }));

    auto looping = record("e1", url("/c"), true);
    looping["dialogLoop"] = platform::Value(true);
    user().tabSession().editTabs("session-1", "pane-1", "", true, [&](platform::Array& list) {
        list[1] = platform::Value(looping);
        return true;
    });
    postGroupChange(*pane, "");
    ASSERT_TRUE(runUntil([&] { return paths(*pane) == std::vector<std::string> { "/a", "/c" }; }));
    platform::RunLoop::main().runUntilIdle();
    EXPECT_EQ(shown->webView(), nullptr) << "the shown tab waits for the person";
    EXPECT_NE(shown->title(), "C");

    shown->reload();
    EXPECT_TRUE(runUntil([&] { return shown->title() == "C" && !shown->isLoading(); }));
}

TEST_F(BrowserWindowRestoreTest, SwitchingGroupsKeepsEachGroupsTabsAndAnEmptyGroupShowsOneFreshTab)
{
    auto pane = makePane();
    pane->newTab(webURL("/b"), { .background = false });
    auto& session = user().tabSession();
    auto work = session.addGroup("Work");

    pane->switchTabGroup(work);
    EXPECT_EQ(pane->currentGroup(), work);
    EXPECT_EQ(paths(*pane), (std::vector<std::string> { "/a" }));
    // The tabs left behind stay in the pane's own group, the new group holds only its fresh tab.
    EXPECT_EQ(storedTabs(*pane, work).size(), 1u);
    EXPECT_EQ(session.tabs("session-1", "pane-1", "", true, false)->size(), 2u);

    pane->newTab(webURL("/d"), { .background = false });
    pane->switchTabGroup(std::string());
    EXPECT_EQ(paths(*pane), (std::vector<std::string> { "/a", "/b" }));
    EXPECT_EQ(pane->activeTabIndex(), 1);
    pane->switchTabGroup(work);
    EXPECT_EQ(paths(*pane), (std::vector<std::string> { "/a", "/d" }));

    // The group shown already: nothing happens.
    auto* first = pane->tabs()[0];
    pane->switchTabGroup(work);
    EXPECT_EQ(pane->tabs()[0], first);
}

// While the pane is covered (its user is still to give the password), nothing of the user is fetched
// by any path: an address for the shown tab goes into a new tab that waits, a reload of a page waits,
// a record changed elsewhere waits as its tab's page, and a waiting tab that is shown waits on. Once
// the shield goes, the held reload runs and the shown tab loads; the others wait to be shown.
TEST_F(BrowserWindowRestoreTest, ACoveredPaneFetchesNothingOfItsUserUntilItsShieldGoes)
{
    TestHTTPServer pages;
    std::mutex lock;
    std::vector<std::string> asked;
    pages.noteEachRequest([&](const httplib::Request& request) {
        std::lock_guard held(lock);
        asked.push_back(request.path);
    });
    pages.server().Get(R"(/(\w+))", [](const httplib::Request& request, httplib::Response& response) {
        response.set_content("<title>" + request.matches[1].str() + "</title>", "text/html");
    });
    pages.start();
    auto requests = [&] {
        std::lock_guard held(lock);
        return asked;
    };
    settings().setValue(platform::Value(pages.url("/home")), "homePage");
    auto pane = makePane();
    pane->newTab(*WebURL::create(pages.url("/shown")), { .background = false });
    pane->newTab(*WebURL::create(pages.url("/waiting")), { .background = true, .delayed = true });
    ASSERT_TRUE(runUntil([&] { return pane->activeTab()->title() == "shown" && pane->tabs()[0]->title() == "home"; }));
    auto* home = pane->tabs()[0];
    auto* shown = pane->activeTab();
    pane->makePrivacyShield(true);
    ASSERT_TRUE(pane->privacyShieldView());
    {
        std::lock_guard held(lock);
        asked.clear();
    }

    pane->openURL(*WebURL::create(pages.url("/outside")));
    auto* outside = pane->activeTab();
    ASSERT_NE(outside, shown) << "the address goes into a tab of its own";
    EXPECT_EQ(outside->url()->absoluteString(), pages.url("/outside"));
    EXPECT_TRUE(outside->isLoadHeld());
    EXPECT_EQ(shown->url()->absoluteString(), pages.url("/shown")) << "the shown tab keeps its page";

    home->reload();
    EXPECT_TRUE(home->isLoadHeld());

    auto records = storedTabs(*pane);
    auto tabs = pane->tabs();
    auto index = static_cast<std::size_t>(std::ranges::find(tabs, shown) - tabs.begin());
    ASSERT_LT(index, records.size());
    user().tabSession().editTabs("session-1", "pane-1", "", true, [&](platform::Array& list) {
        list = records;
        list[index] = platform::Value(record("changed", pages.url("/changed")));
        return true;
    });
    postGroupChange(*pane, "");
    ASSERT_TRUE(runUntil([&] { return shown->url() && shown->url()->absoluteString() == pages.url("/changed"); }));
    EXPECT_TRUE(shown->isLoadHeld()) << "the changed record's page waits";

    tabs = pane->tabs();
    auto waiting = std::ranges::find_if(tabs, [&](auto* tab) { return tab->url()->absoluteString() == pages.url("/waiting"); });
    ASSERT_NE(waiting, tabs.end());
    pane->activateTab(static_cast<int>(waiting - tabs.begin()));
    EXPECT_TRUE((*waiting)->isLoadHeld());
    platform::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(requests().empty()) << fmt::format("{}", fmt::join(requests(), " "));

    pane->fadeOutPrivacyShield();
    EXPECT_TRUE(runUntil([&] {
        auto all = requests();
        return std::ranges::count(all, "/home") == 1 && std::ranges::count(all, "/waiting") == 1;
    })) << "the held reload runs and the shown tab loads";
    EXPECT_EQ(std::ranges::count(requests(), "/outside"), 0) << "a tab not shown waits to be shown";
    EXPECT_EQ(std::ranges::count(requests(), "/changed"), 0);
}

// A pane its window let go of before it made its tabs (a window that builds its panes again as it
// is restored) makes none: it would fetch its pages only to throw them away.
TEST_F(BrowserWindowRestoreTest, APaneItsWindowLetGoBeforeItsStartMakesNoTab)
{
    auto window = std::make_shared<platform::ViewController>();
    auto pane = BrowserViewController::make({ "pane-1", "session-1", &user(), false, 1 });
    window->addChild(pane);
    pane->loadViewIfNeeded();
    pane->willMoveToParent(nullptr);
    pane->removeFromParent();
    platform::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(pane->tabs().empty());
}

TEST_F(BrowserWindowRestoreTest, AChangedGroupElsewhereIsFollowedHere)
{
    auto pane = makePane();
    pane->newTab(webURL("/b"), { .background = false });
    pane->newTab(webURL("/c"), { .background = false });
    auto ids0 = ids(*pane);

    // Fewer records: the surplus tabs close, an "empty" record never reloads its tab.
    auto& session = user().tabSession();
    session.editTabs("session-1", "pane-1", "", true, [&](platform::Array& list) {
        // A changed tab comes with an id of its own (the old id's saved page would come back otherwise).
        list = { platform::Value(record(ids0[0], "about:blank?empty")), platform::Value(record("e1", url("/e"), true)) };
        return true;
    });
    postGroupChange(*pane, "");
    EXPECT_TRUE(runUntil([&] { return paths(*pane) == std::vector<std::string> { "/a", "/e" }; })) << paths(*pane)[1];
    EXPECT_EQ(ids(*pane), (std::vector<std::string> { ids0[0], "e1" }));
    EXPECT_EQ(pane->activeTabIndex(), 1);

    // More records: the extra ones are appended, those without an address left out.
    session.editTabs("session-1", "pane-1", "", true, [&](platform::Array& list) {
        list.push_back(platform::Value(record("x1", url("/d"))));
        list.push_back(platform::Value(record("x2", "")));
        return true;
    });
    postGroupChange(*pane, "");
    EXPECT_TRUE(runUntil([&] { return paths(*pane) == std::vector<std::string> { "/a", "/e", "/d" }; }));

    // A notice for another pane is not ours; one naming another group switches to it.
    TabSession::GroupChange other { "session-1", std::string("pane-9"), "" };
    platform::NotificationCenter::defaultCenter().post(TabSession::kTabGroupHasChangedNotification, {}, other.userInfo());
    EXPECT_EQ(pane->tabs().size(), 3u);
    auto work = session.addGroup("Work");
    postGroupChange(*pane, work);
    EXPECT_EQ(pane->currentGroup(), work);
}

} // namespace vu::test
