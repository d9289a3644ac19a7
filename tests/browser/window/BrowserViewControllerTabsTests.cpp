/*
 * Checks how a pane opens, orders, activates, closes and restores tabs, against pages from a local
 * test server. Most tests build a pane with paneWith(), change a setting or call the pane, and
 * then compare paths and the active index, the closed-tab history or the stored session. Tests
 * that depend on timers create a manual clock before the pane and advance it themselves, since
 * time stands still otherwise. Page loads run on their own and are awaited with runUntil().
 * Settings stay in force through a test, so table-driven cases set theirs again in each round.
 */
#include "browser/window/BrowserWindowTestSupport.h"

#include "platform/foundation/PropertyList.h"
#include "platform/runloop/ManualClock.h"
#include "platform/web/WebView.h"
#include "platform/web/headless/HeadlessWebViewBackend.h"
#include "support/RunUntil.h"
#include "support/Settle.h"
#include "models/tabs/history/TabsHistory.h"
#include "models/tabs/store/TabSession.h"

#include <httplib.h>

#include <atomic>

namespace vu::test {

// Gives each pane its own id through a counter, so that several panes in one test stay apart in
// storage.
class BrowserWindowTabsTest : public BrowserWindowTest {
protected:
    // A new pane each time: the panes of one test do not share their stored tabs.
    std::shared_ptr<BrowserViewController> paneWith(std::initializer_list<std::string> paths)
    {
        auto pane = makePane(&user(), "pane-" + std::to_string(++m_paneCount));
        // The pages in foreground tabs after the pane's first tab, which goes.
        for (auto& path : paths)
            pane->newTab(webURL(path), { .background = false });
        // Every path opened in the foreground, so the last one is active when the pane's own first
        // tab goes. That closing leaves no history entry. With an empty list the first tab stays,
        // as closing the only tab would just open another.
        if (paths.size())
            pane->closeTab(0, true, false, false);
        return pane;
    }

    int m_paneCount { 0 };
};

TEST_F(BrowserWindowTabsTest, AFirstShownPaneWithoutRecordsOpensOneTabWithTheNewTabContent)
{
    auto pane = makePane();
    ASSERT_EQ(pane->tabs().size(), 1u);
    EXPECT_EQ(pane->activeTabIndex(), 0);
    EXPECT_EQ(paths(*pane), (std::vector<std::string> { "/a" }));
    // Restoring counts as finished even though there were no records to restore.
    EXPECT_TRUE(pane->tabsRestored());
    EXPECT_FALSE(pane->isRestoringTabs());
}

TEST_F(BrowserWindowTabsTest, ClosingChoosesTheNextActiveTabByTheSetting)
{
    // left holds the paths that remain and activeAfter the path that must be active; active and
    // closed are indices into /b, /c, /d.
    struct Case {
        const char* name;
        bool activateRight;
        int active;
        int closed;
        std::vector<std::string> left;
        std::string activeAfter;
    };
    // The setting names the preferred side, and the other neighbour steps in where that side has
    // none: closing /d at the right end activates /c, closing /b at the left end does too. In the
    // last case /b closes while /d is active, so /d stays active and only its index falls from 2
    // to 1.
    std::vector<Case> cases {
        { "last tab, right neighbour wanted", true, 2, 2, { "/b", "/c" }, "/c" },
        { "middle tab, right neighbour", true, 1, 1, { "/b", "/d" }, "/d" },
        { "middle tab, left neighbour", false, 1, 1, { "/b", "/d" }, "/b" },
        { "first tab, left neighbour", false, 0, 0, { "/c", "/d" }, "/c" },
        { "a tab left of the active one", true, 2, 0, { "/c", "/d" }, "/d" },
    };
    for (auto& test : cases) {
        SCOPED_TRACE(test.name);
        // The flag is stored as a number, 1 for the right neighbour and 0 for the left.
        settings().setValue(platform::Value(std::int64_t { test.activateRight }), "closeTabActivateTabPosition");
        auto pane = paneWith({ "/b", "/c", "/d" });
        pane->activateTab(test.active);
        pane->closeTab(test.closed, true, true, false);
        EXPECT_EQ(paths(*pane), test.left);
        ASSERT_NE(pane->activeTab(), nullptr);
        // The index is checked through the path it points to, which also catches an index that was
        // not moved along with the tabs.
        EXPECT_EQ(paths(*pane)[pane->activeTabIndex()], test.activeAfter);
        EXPECT_TRUE(pane->activeTab()->isActive());
    }
}

TEST_F(BrowserWindowTabsTest, NextAndPreviousTabStepOneTabEachWayAndWrapAround)
{
    auto pane = paneWith({ "/b", "/c", "/d" });
    pane->activateTab(1);
    // Each step starts where the one before ended: from 1 back to 0, back again wraps to 2,
    // forward wraps to 0, then on to 1.
    const std::pair<ToolbarItemType, int> steps[] { { ToolbarItemType::previousTab, 0 },
        { ToolbarItemType::previousTab, 2 }, { ToolbarItemType::nextTab, 0 }, { ToolbarItemType::nextTab, 1 } };
    for (auto& [command, active] : steps) {
        pane->performAction(command);
        EXPECT_EQ(pane->activeTabIndex(), active) << command.rawValue();
    }
}

TEST_F(BrowserWindowTabsTest, ClosingTheOnlyTabOpensAFreshOneUnlessTheWindowMayStayEmpty)
{
    auto pane = makePane();
    // The last argument tells whether the window may stay empty. With false a new tab takes the
    // place of the closed one, so the count stays 1.
    pane->closeTab(0, true, false, false);
    EXPECT_EQ(pane->tabs().size(), 1u);
    EXPECT_EQ(pane->activeTabIndex(), 0);

    pane->closeTab(0, true, false, true);
    EXPECT_TRUE(pane->tabs().empty());
    // An empty pane has -1 as its active index and no active tab; code that uses the index must
    // expect that.
    EXPECT_EQ(pane->activeTabIndex(), -1);
    EXPECT_EQ(pane->activeTab(), nullptr);

    // Out of range: nothing happens.
    pane->closeTab(3, true, false, false);
    EXPECT_TRUE(pane->tabs().empty());
}

TEST_F(BrowserWindowTabsTest, AClosedTabReachesTheHistoryWithItsAddressAndTitleAndReopeningRemovesTheEntry)
{
    auto pane = paneWith({ "/b", "/c" });
    // The history entry takes its title from the tab, so the page must have loaded before the tab
    // closes.
    ASSERT_TRUE(runUntil([&] { return !pane->tabs()[0]->isLoading() && pane->tabs()[0]->title() == "B"; }));
    auto& history = user().tabsHistory();
    int before = history.count();

    pane->closeTab(0, true, true, false);
    ASSERT_EQ(history.count(), before + 1);
    auto closed = history.lastClosedTab();
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->url.absoluteString(), url("/b"));
    EXPECT_EQ(closed->title, "B");

    // A private tab and a closing without history leave nothing.
    pane->newTab(webURL("/d"), { .background = false, .isPrivate = true });
    // History is asked for here, but the tab is private, so the count must not change.
    pane->closeTab(pane->activeTabIndex(), true, true, false);
    // Closes /c with the history argument off. It is the only tab by now, so a fresh one replaces
    // it.
    pane->closeTab(0, true, false, false);
    EXPECT_EQ(history.count(), before + 1);

    EXPECT_TRUE(pane->reopenLastClosedTab());
    EXPECT_EQ(history.count(), before);
    // The reopened tab goes to the end and becomes active.
    EXPECT_EQ(paths(*pane).back(), "/b");
    EXPECT_EQ(pane->activeTabIndex(), static_cast<int>(pane->tabs().size()) - 1);
    // Reopening used up the one entry there was, so a second call finds nothing and returns false.
    EXPECT_FALSE(pane->reopenLastClosedTab());
}

// A pull works on any page, also one that fits the view, as most pages do sideways: pulled down
// it reloads the page, pulled sideways it shows the neighbouring tab.
TEST_F(BrowserWindowTabsTest, APullOnAPageThatFitsTheViewReloadsOrSwitchesTabs)
{
    platform::ManualClock clock;
    settings().setValue(platform::Value(true), "pullToReload");
    settings().setValue(platform::Value(true), "pullToSwitchTabs");
    // The server answers on a thread of its own while the test reads the count, hence the atomic.
    std::atomic<int> loads { 0 };
    // The route has to exist before the pane is built, as paneWith() starts loading /short at
    // once.
    m_server->server().Get("/short", [&loads](const httplib::Request&, httplib::Response& response) {
        ++loads;
        response.set_content("<html><head><title>Short</title></head><body>Short</body></html>", "text/html");
    });
    auto pane = paneWith({ "/b", "/short" });
    pane->view().layoutIfNeeded();
    auto* tab = pane->activeTab();
    ASSERT_TRUE(tab);
    ASSERT_TRUE(runUntil([&] { return !tab->isLoading() && tab->title() == "Short"; }));
    auto& scroll = tab->webView()->scrollView();
    ASSERT_TRUE(scroll.alwaysBounceVertical() && scroll.alwaysBounceHorizontal())
        << "a page that fits the view gives at its edges, so that it can be pulled";

    // Taken after the first load finished, so only loads caused by the pull count from here.
    int before = loads.load();
    scroll.beginDragging();
    // A negative y offset pulls the page down past its top edge.
    scroll.dragTo({ 0, -60 });
    scroll.endDragging();
    // A reload sent again with the privacy headers goes a moment later.
    EXPECT_TRUE(runUntil([&] {
        // The delayed request waits on the manual clock, so each try moves it by a tenth of a
        // second. Without that the reload would not be sent and the wait would time out.
        clock.advance(platform::RunLoop::Duration(0.1));
        return loads.load() == before + 1;
    })) << "the pull reloads the page";

    scroll.beginDragging();
    // A negative x offset pulls past the left edge, so the pane goes from /short at index 1 to /b
    // at index 0.
    scroll.dragTo({ -150, 0 });
    scroll.endDragging();
    clock.advance(platform::RunLoop::Duration(0.25));
    EXPECT_EQ(paths(*pane)[pane->activeTabIndex()], "/b") << "the pull shows the tab on the left";

    // With both pulls switched off the page no longer gives where it fits, and a pull reloads nothing.
    settings().setValue(platform::Value(false), "pullToReload");
    settings().setValue(platform::Value(false), "pullToSwitchTabs");
    pane->activateTab(1);
    // Hands the changed settings to the pages; the bounce checks below look at the /short tab made
    // active again just before.
    pane->applyPullGestureSettings();
    EXPECT_FALSE(scroll.alwaysBounceVertical());
    EXPECT_FALSE(scroll.alwaysBounceHorizontal());
    before = loads.load();
    scroll.beginDragging();
    scroll.dragTo({ 0, -60 });
    scroll.endDragging();
    clock.advance(platform::RunLoop::Duration(0.5));
    EXPECT_FALSE(tab->isLoading()) << "the pull reloads nothing";
    // A reload of our own is the only one the server sees.
    tab->reload();
    ASSERT_TRUE(runUntil([&] {
        clock.advance(platform::RunLoop::Duration(0.1));
        return loads.load() > before && !tab->isLoading();
    }));
    // A reload that the pull had started late would bring the count to before + 2, which a look
    // straight after the drag could miss.
    EXPECT_EQ(loads.load(), before + 1);
}

TEST_F(BrowserWindowTabsTest, LinkTabsTakeTheirPlaceByTheSettingAndBackgroundTabsWait)
{
    struct Case {
        int position;
        std::vector<std::string> order;
        std::string active;
    };
    // The active tab is /c at index 1. Setting 0 puts /e at the end, 1 directly before the active
    // tab and 2 directly after it; opened in the foreground, /e becomes active in each case.
    for (auto& test : std::vector<Case> {
             { 0, { "/b", "/c", "/d", "/e" }, "/e" },
             { 1, { "/b", "/e", "/c", "/d" }, "/e" },
             { 2, { "/b", "/c", "/e", "/d" }, "/e" },
         }) {
        SCOPED_TRACE(test.position);
        // Reset before building the pane, because paneWith() uses newTab() itself and a position
        // left from the previous round would mix up /b, /c, /d.
        settings().setValue(platform::Value(std::int64_t { 0 }), "linkOpenInTabPosition");
        auto pane = paneWith({ "/b", "/c", "/d" });
        settings().setValue(platform::Value(std::int64_t { test.position }), "linkOpenInTabPosition");
        pane->activateTab(1);
        pane->newTab(webURL("/e"), { .background = false });
        EXPECT_EQ(paths(*pane), test.order);
        EXPECT_EQ(paths(*pane)[pane->activeTabIndex()], test.active);
    }

    settings().setValue(platform::Value(std::int64_t { 0 }), "linkOpenInTabPosition");
    settings().setValue(platform::Value(true), "openDelayedBackgroundTabs");
    auto pane = paneWith({ "/b", "/c" });
    // With delayed background tabs on, the tab takes its place in the list but stays purged and
    // does not become active.
    auto tab = pane->newTab(webURL("/d"), { .background = true });
    EXPECT_EQ(pane->activeTabIndex(), 1);
    EXPECT_FALSE(tab->isActive());
    EXPECT_TRUE(tab->isPurged());
    // Shown for the first time, it loads.
    pane->activateTab(2);
    EXPECT_FALSE(tab->isPurged());
}

TEST_F(BrowserWindowTabsTest, ALinkFiledInTheShownGroupOpensAsANewOrABackgroundTab)
{
    auto pane = paneWith({ "/b", "/c" });
    pane->activateTab(0);
    // The first flag decides where the tab opens: false leaves /b active, true in the second call
    // brings /e to the front.
    pane->tabGroupChosen(webURL("/d").url(), false, false, -1);
    ASSERT_EQ(pane->tabs().size(), 3u);
    EXPECT_EQ(pane->activeTabIndex(), 0);
    pane->tabGroupChosen(webURL("/e").url(), true, false, -1);
    ASSERT_EQ(pane->tabs().size(), 4u);
    EXPECT_EQ(paths(*pane)[pane->activeTabIndex()], "/e");
}

TEST_F(BrowserWindowTabsTest, ANewTabWithoutAddressShowsTheContentTheSettingNames)
{
    struct Case {
        std::int64_t contentForTab;
        std::string address;
    };
    // With no address given the setting decides the content: 0 a blank page, 1 the home page /a, 2
    // quickstarter:.
    for (auto& test : std::vector<Case> { { 0, "about:blank" }, { 1, "/a" }, { 2, "quickstarter:" }, { 3, "-" } }) {
        SCOPED_TRACE(test.contentForTab);
        settings().setValue(platform::Value(test.contentForTab), "contentForTab");
        // The setting is in place before the pane exists. An empty list keeps the pane's first
        // tab, so the tab under test is the last one.
        auto pane = paneWith({});
        pane->newTab(std::nullopt, { .background = false });
        EXPECT_EQ(paths(*pane).back(), test.address);
    }
}

TEST_F(BrowserWindowTabsTest, TheTabSessionFollowsOpeningActivatingAndClosing)
{
    auto pane = paneWith({ "/b", "/c" });
    auto stored = storedTabs(*pane);
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0]["url"].stringValue(), url("/b"));
    // paneWith() opened /c last, so its record is the one marked active.
    EXPECT_TRUE(stored[1]["active"].boolValue());

    pane->activateTab(0);
    stored = storedTabs(*pane);
    // Switching must change two records: the mark moves to /b and has to leave /c, or a restore
    // would find two active tabs.
    EXPECT_TRUE(stored[0]["active"].boolValue());
    EXPECT_FALSE(stored[1]["active"].boolValue());

    pane->closeTab(1, true, false, false);
    stored = storedTabs(*pane);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0]["url"].stringValue(), url("/b"));
}

TEST_F(BrowserWindowTabsTest, ASwitchAndABackgroundTabsNewPageReachTheDiskForTheNextStart)
{
    platform::ManualClock clock;
    auto pane = paneWith({ "/b", "/c" });
    // Waits until the tab at the index has finished loading and shows the title, moving the clock
    // 10 ms with each try. The title matters because a tab that has not yet begun its next load
    // also counts as not loading.
    auto settled = [&](int index, const std::string& title) {
        return runUntil([&] {
            clock.advance(std::chrono::milliseconds(10));
            auto& tab = *pane->tabs()[index];
            return !tab.isLoading() && tab.title() == title;
        });
    };
    ASSERT_TRUE(settled(0, "B"));
    ASSERT_TRUE(settled(1, "C"));
    // The hidden tab goes on to a second page; then the user switches to it.
    pane->tabs()[0]->load(webURL("/d"));
    ASSERT_TRUE(settled(0, "D"));
    // Its finished page stores its own record before any switch, and leaves the other's alone.
    clock.advance(std::chrono::seconds(2));
    // The hidden tab must write to its own record at index 0; the active tab's record still has
    // /c.
    EXPECT_EQ(storedTabs(*pane)[0]["url"].stringValue(), url("/d"));
    EXPECT_EQ(storedTabs(*pane)[1]["url"].stringValue(), url("/c"));
    pane->activateTab(0);
    // Moves the clock past the save delay, so that the switch is written too.
    clock.advance(std::chrono::seconds(1));
    // The save timer handed the file to the worker pool.
    settle();

    // A second session object on the same folder has none of the first one's memory, so what it
    // returns was read from disk, as at the next start.
    TabSession fresh(&user(), user().folder());
    // A missing result becomes an empty array, so the size check fails cleanly instead of the
    // access failing.
    auto restored = fresh.tabs("session-1", pane->browserId(), "", false, true).value_or(platform::Array {});
    ASSERT_EQ(restored.size(), 2u);
    EXPECT_EQ(restored[0]["url"].stringValue(), url("/d"));
    EXPECT_TRUE(restored[0]["active"].boolValue());
    EXPECT_FALSE(restored[1]["active"].boolValue());
    auto* state = restored[0]["state"].data();
    ASSERT_TRUE(state);
    auto history = platform::parsePropertyList(*state);
    ASSERT_TRUE(history);
    // The tab visited /b and then /d, so its saved state must list two pages. A state without a
    // list counts as 0 and fails the check instead of dereferencing a null pointer.
    EXPECT_EQ((*history)["items"].array() ? (*history)["items"].array()->size() : 0u, 2u);
}

TEST_F(BrowserWindowTabsTest, TabsClosedElsewhereCloseHere)
{
    auto pane = paneWith({ "/b", "/c", "/d" });
    // The ids are gathered before the notice goes out, as closing shifts the indices. The ids name
    // /b and /d; the unknown one must be passed over without disturbing the rest.
    platform::Array ids { platform::Value(pane->tabs()[0]->id()), platform::Value(pane->tabs()[2]->id()),
        platform::Value(std::string("unknown")) };
    platform::Dictionary info;
    info[std::string(TabSession::kTabIdsKey)] = platform::Value(ids);
    platform::NotificationCenter::defaultCenter().post(TabSession::kTabsWereClosedNotification, {}, info);
    // Checked without settling, so the pane has to close the tabs while the notice is being
    // posted.
    EXPECT_EQ(paths(*pane), (std::vector<std::string> { "/c" }));

    // A notice without a list changes nothing.
    platform::NotificationCenter::defaultCenter().post(TabSession::kTabsWereClosedNotification);
    EXPECT_EQ(pane->tabs().size(), 1u);
}

TEST_F(BrowserWindowTabsTest, TheMediaCheckAnswersForTheTabAndTheOthersOrAfterTwoSeconds)
{
    platform::ManualClock clock;
    auto pane = paneWith({ "/b", "/c", "/d" });
    // The cast holds only because these tests run on the headless backend, which lets a test set
    // the playback state directly.
    auto playing = [&](int index) {
        auto& backend = static_cast<platform::HeadlessWebViewBackend&>(pane->tabs()[index]->webView()->backend());
        backend.setMediaPlaybackState(platform::MediaPlaybackState::Playing);
    };
    std::vector<std::pair<bool, bool>> answers;
    auto record = [&](bool here, bool elsewhere) { answers.emplace_back(here, elsewhere); };

    pane->requestMediaPlaybackStates(0, record);
    // Lets each answer arrive before the next step, so that the first request cannot see tab 2
    // playing and the answers keep their order.
    platform::RunLoop::main().runUntilIdle();
    playing(2);
    pane->requestMediaPlaybackStates(0, record);
    platform::RunLoop::main().runUntilIdle();
    pane->requestMediaPlaybackStates(2, record);
    platform::RunLoop::main().runUntilIdle();
    // The first value stands for the asked tab, the second for the others. With only tab 2
    // playing, asking for 0 gives false and true, asking for 2 gives true and false.
    EXPECT_EQ(answers, (std::vector<std::pair<bool, bool>> { { false, false }, { false, true }, { true, false } }));

    // Without tabs nobody answers: the timer does, once.
    answers.clear();
    // The last argument must be true here: otherwise closing the only tab would open a new one and
    // the loop would not end.
    while (!pane->tabs().empty())
        pane->closeTab(0, true, false, true);
    pane->requestMediaPlaybackStates(0, record);
    // 1900 ms is just short of the two-second limit, and 200 more pass it. The list must then hold
    // exactly one answer, with both values false.
    clock.advance(std::chrono::milliseconds(1900));
    EXPECT_TRUE(answers.empty());
    clock.advance(std::chrono::milliseconds(200));
    EXPECT_EQ(answers, (std::vector<std::pair<bool, bool>> { { false, false } }));
}

} // namespace vu::test
