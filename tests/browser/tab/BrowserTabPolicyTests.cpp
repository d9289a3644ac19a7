// The decisions of a page load, on both engines: links, frames, headers, special addresses,
// responses, downloads and what page scripts ask.

#include "browser/tab/BrowserTabTestSupport.h"

#include "ui/shell/TabServices.h"
#include "models/filters/FilterManager.h"
#include "foundation/storage/LogFile.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/PropertyList.h"
#include "platform/net/URLSession.h"
#include "platform/runloop/RunLoop.h"
#include "platform/services/UserNotificationCenter.h"
#include "foundation/locale/LocalizedString.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/Label.h"
#include "platform/ui/Window.h"
#include "platform/ui/URLOpener.h"
#include "platform/web/Download.h"
#include "platform/web/headless/HeadlessWebViewBackend.h"
#include "support/BusyWorkers.h"
#include "support/RunUntil.h"
#include "users/Settings.h"

#include <fmt/core.h>
#include <httplib.h>

#include <mutex>

using namespace vu;
using vu::test::runUntil;

namespace {

// What the later subsystems would answer, as each test sets it, and what the tab asked. The
// exception groups are the user's filter engine's own.
class BrowserTabPolicyServices final : public TabServices {
public:
    // Empty means no address is rewritten. A test that sets it sees the call counted in
    // rewriteCalls whether or not an address comes back.
    std::function<std::optional<platform::URL>(const platform::URL&)> rewrite;
    int rewriteCalls { 0 };
    std::vector<std::string> searchTerms;

    // The decision comes from the user's real filter engine, so a test steers it by changing that
    // user's filters. The enum crosses the TabServices interface as a plain int.
    void exceptionDecisionForURL(User& user, const platform::URL& url, std::function<void(int)> completion) override
    {
        user.filters().exceptionDecisionForURL(url.absoluteString(),
            [completion = std::move(completion)](ExceptionDecision decision) { completion(static_cast<int>(decision)); });
    }
    std::optional<platform::URL> rewriteURL(User&, const platform::URL& url, int) override
    {
        ++rewriteCalls;
        return rewrite ? rewrite(url) : std::nullopt;
    }
    void addSearchTerm(User&, const std::string& term) override { searchTerms.push_back(term); }

    // While set, the pages' rule lists wait until the test lets them come.
    bool holdsRuleLists { false };
    // The completions the tab is still waiting on. Calling one with a key lets that page go on,
    // and the key then becomes the tab's filterHash().
    std::vector<std::function<void(std::string)>> heldRuleLists;
    void ruleListsForPage(BrowserTabView& tab, bool applyFilters, bool mustLoadImages,
        std::function<void(std::string)> completion) override
    {
        // The completion is moved into exactly one of the two branches, so it is either kept here
        // or answered by the base class, not both.
        if (holdsRuleLists)
            heldRuleLists.push_back(std::move(completion));
        else
            TabServices::ruleListsForPage(tab, applyFilters, mustLoadImages, std::move(completion));
    }
    std::vector<std::pair<std::string, std::string>> subscribedLists;
    // Nothing is fetched: the address and title are noted and success is reported before the call
    // returns, so a test can check subscribedLists right after tapping the alert.
    void downloadFilterList(User&, const platform::URL& list, const std::string& title, platform::ViewController*,
        std::function<void(bool)> completion) override
    {
        subscribedLists.emplace_back(list.absoluteString(), title);
        completion(true);
    }
};

// Stands in for the system's opener. It claims to be able to open any address, so whether
// something reaches `opened` depends on the tab's own policy and not on the apps installed on the
// machine.
class BrowserTabPolicyURLOpener final : public platform::URLOpener {
public:
    std::vector<std::string> opened;
    bool canOpen(const std::string&) override { return true; }
    void open(const std::string& url, std::function<void(bool)> completion) override
    {
        opened.push_back(url);
        if (completion)
            completion(true);
    }
};


class BrowserTabPolicyTest : public vu::test::BrowserTabTest {
protected:
    void SetUp() override
    {
        BrowserTabTest::SetUp();
        // A skip in the base's SetUp only returns from that function, so it has to be asked for
        // here before anything else is set up.
        if (IsSkipped())
            return;
        // These globals keep plain pointers to members of the fixture, so TearDown has to clear
        // them before the fixture is destroyed.
        TabServices::setCurrent(&m_services);
        platform::Application::shared().setURLOpener(&m_opener);
        platform::UserNotificationCenter::setCurrent(&m_notifications);
        m_server = std::make_unique<vu::test::TestHTTPServer>();
        auto& server = m_server->server();
        // Makes a handler for a simple page. Title and body are captured by value because the
        // handler runs long after SetUp has returned.
        auto page = [this](std::string title, std::string body) {
            return [this, title, body](const httplib::Request& request, httplib::Response& response) {
                record(request);
                std::string text = body;
                // The placeholder is filled in when the page is requested, not when the route is
                // registered, so the port is read from a server that is already running. The
                // replacement does not contain the placeholder itself, so the search ends.
                for (auto position = text.find("OTHER"); position != std::string::npos; position = text.find("OTHER"))
                    text.replace(position, 5, otherSite(""));
                response.set_content("<html><head><title>" + title + "</title></head><body>" + text + "</body></html>", "text/html");
            };
        };
        server.Get("/page", page("Page", "<a id='away' href='OTHER/away'>away</a> <a id='near' href='/second'>near</a>"));
        server.Get("/second", page("Second", ""));
        server.Get("/away", page("Away", ""));
        server.Get("/framed", page("Framed", "<iframe src='OTHER/frame'></iframe>"));
        server.Get("/frame", page("Frame", ""));
        server.Get("/a", page("A", ""));
        server.Get("/news", [this](const httplib::Request& request, httplib::Response& response) {
            record(request);
            response.set_content("<html><head><title>News</title><link rel='icon' href='/icon.png'>"
                                 "<link rel='alternate' type='application/rss+xml' title='Headlines' href='/feed.xml'></head>"
                                 "<body>News</body></html>",
                "text/html");
        });
        // The quotes and the line break in the body are there for the bridge test, which checks
        // that they arrive escaped inside a script string.
        server.Get("/status500", [](const httplib::Request&, httplib::Response& response) {
            response.status = 500;
            response.set_content("boom \"quoted\"\nline", "text/plain");
        });
        server.Get("/b", page("B", ""));
        // In HTML the ampersand is written as an entity. The engine decodes it, so the address
        // followed has a plain & between location and title, as the test passes it to
        // followLink().
        server.Get("/lists", page("Lists",
            "<a id='subscribe' href='abp:subscribe?location=http%3A%2F%2Flists.example%2Fads.txt&amp;title=Ads%20List'>subscribe</a>"));
        server.Get("/feed.xml", [this](const httplib::Request& request, httplib::Response& response) {
            record(request);
            response.set_content("<?xml version='1.0'?><rss version='2.0'><channel><title>Test News</title>"
                                 "<item><title>First</title><link>https://example.com/1</link></item></channel></rss>",
                "application/rss+xml");
        });
        server.Get("/file.bin", [this](const httplib::Request& request, httplib::Response& response) {
            record(request);
            response.set_header("Content-Disposition", "attachment; filename=file.bin");
            response.set_content(std::string(4096, 'x'), "application/octet-stream");
        });
        m_server->start();
    }

    void TearDown() override
    {
        LogFile::shared().setContent(std::nullopt);
        BrowserTabTest::TearDown();
        TabServices::setCurrent(nullptr);
        platform::Application::shared().setURLOpener(nullptr);
        platform::UserNotificationCenter::setCurrent(nullptr);
    }

    // The same server under another site's name: "localhost" is no site of "127.0.0.1".
    std::string otherSite(const std::string& path) const { return "http://localhost:" + std::to_string(m_server->port()) + path; }

    void record(const httplib::Request& request)
    {
        // Handlers run on the server's threads while the test reads on its own, so each access to
        // m_requests takes this lock.
        std::lock_guard lock(m_lock);
        // A request without the header yields an empty string, so "" in the list means that no DNT
        // was sent.
        m_requests.push_back({ request.path, request.get_header_value("DNT") });
    }
    // Gives the DNT value of each request for the path, in order of arrival. One comparison thus
    // checks both number and header: { "1" } is a single request with DNT: 1, while { "", "1" }
    // would be a bare request followed by a second one.
    std::vector<std::string> requestsFor(const std::string& path)
    {
        std::lock_guard lock(m_lock);
        std::vector<std::string> headers;
        for (const auto& [requested, dnt] : m_requests) {
            if (requested == path)
                headers.push_back(dnt);
        }
        return headers;
    }

    // The policy's questions about main-frame and frame navigations, read from its log.
    int policyQuestions() const
    {
        // The content is dereferenced unchecked, so restartPolicyLog() has to come first in the
        // test. Each question is counted by its "NavType:" mark in the log.
        const auto& log = LogFile::shared().content();
        int count = 0;
        for (auto position = log->find("NavType:"); position != std::string::npos; position = log->find("NavType:", position + 1))
            ++count;
        return count;
    }
    // An empty text rather than nullopt: it sets the count back to zero and still leaves a content
    // for policyQuestions() to read.
    void restartPolicyLog() { LogFile::shared().setContent(std::string()); }

    // A stored history of Page, Second (shown), A.
    platform::Data storedState()
    {
        auto first = makeTab();
        EXPECT_TRUE(loadAndWait(*first, "/page", "Page"));
        EXPECT_TRUE(loadAndWait(*first, "/second", "Second"));
        EXPECT_TRUE(loadAndWait(*first, "/a", "A"));
        // Going back from the third page leaves one entry on each side of the shown one, so a test
        // can tell whether a restored tab kept or dropped its forward items.
        first->goBack();
        EXPECT_TRUE(waitForTitle(*first, "Second"));
        waitUntilIdle(*first);
        auto state = first->savedState();
        EXPECT_TRUE(state);
        // The lock is taken only once the loading is over, since the server's handlers need it
        // too. Clearing the requests lets the caller count from zero.
        std::lock_guard lock(m_lock);
        m_requests.clear();
        // EXPECT does not stop a helper, so a failed save returns empty data instead of
        // dereferencing an empty optional.
        return state.value_or(platform::Data {});
    }

    // The tab of a stored history made again as a restart makes it: shown at once, or (`shown`
    // false) with its web view waiting until the tab is first shown.
    std::shared_ptr<BrowserTabView> restoreTab(const platform::Data& state, bool shown)
    {
        // With `shown` false the web view is deferred and the load is told so as well.
        // restorePurgedState() then plays the part of the tab being shown for the first time.
        auto tab = makeTab({ .defersWebView = !shown });
        tab->load(webURL("/second"), std::string("Second"), !shown, state);
        if (!shown)
            tab->restorePurgedState();
        return tab;
    }

    // Reduces history items to their paths, so expectations need neither host nor port.
    static std::vector<std::string> addresses(const std::vector<std::shared_ptr<platform::BackForwardListItem>>& items)
    {
        std::vector<std::string> result;
        for (const auto& item : items)
            result.push_back(item->url().path());
        return result;
    }

    bool isHeadless() const { return GetParam().name == "headless"; }
    // The cast is unchecked: call this only where isHeadless() is true.
    platform::HeadlessWebViewBackend& headless(BrowserTabView& tab)
    {
        return static_cast<platform::HeadlessWebViewBackend&>(tab.webView()->backend());
    }

    // A click on the link of the shown page, as the person using it would.
    void followLink(BrowserTabView& tab, const std::string& id, const std::string& address)
    {
        // The headless engine has no document to click in, so it gets the address and ignores the
        // id. The other engine clicks the element and ignores the address. Callers must pass an
        // address equal to the link's href, or the two engines would test different things.
        if (isHeadless()) {
            headless(tab).activateLink(platform::URLRequest(*platform::URL::create(address)));
            return;
        }
        tab.webView()->evaluateJavaScript("document.getElementById('" + id + "').click()", std::nullopt, platform::ContentWorld::page());
    }

    BrowserTabPolicyServices m_services;
    BrowserTabPolicyURLOpener m_opener;
    platform::UserNotificationRecorder m_notifications;
    // Guards m_requests, which the server's threads fill.
    std::mutex m_lock;
    std::vector<std::pair<std::string, std::string>> m_requests;
};

// A page whose rule lists take long (large lists being compiled) waits for them: after a moment the
// tab says why nothing comes, and once the lists come the page loads and the notice goes.
TEST_P(BrowserTabPolicyTest, WhileThePagesRuleListsTakeLongTheTabSaysWhy)
{
    // Has to be set before the load, since the tab asks for the rule lists as part of loading.
    m_services.holdsRuleLists = true;
    auto tab = makeTab();
    tab->load(webURL("/page"));
    // Once the question has been held, the tab is known to be waiting. The next line then checks
    // that the notice is not there yet, and the wait after it that it does come.
    ASSERT_TRUE(runUntil([&] { return !m_services.heldRuleLists.empty(); }));
    EXPECT_EQ(tab->preparingFiltersNotice(), nullptr) << "not at once";
    ASSERT_TRUE(runUntil([&] { return tab->preparingFiltersNotice() != nullptr; }));
    auto* notice = dynamic_cast<platform::Label*>(tab->preparingFiltersNotice());
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->text(), localizedString("PreparingFilterLists"));
    EXPECT_EQ(notice->superview(), tab.get());
    EXPECT_TRUE(requestsFor("/page").empty()) << "the page waits for its rule lists";

    // The list is emptied before the completions run. holdsRuleLists is still true, so a further
    // question raised by one of them would be added to the member, and not to the vector being
    // walked.
    for (auto& completion : std::exchange(m_services.heldRuleLists, {}))
        completion("key");
    // Checked without waiting: the notice has to be gone by the time the completions return, both
    // as the tab's pointer and as a subview.
    EXPECT_EQ(tab->preparingFiltersNotice(), nullptr);
    EXPECT_TRUE(std::ranges::none_of(tab->subviews(),
        [](auto& view) { return view->accessibilityIdentifier() == "preparingFiltersNotice"; }));
    ASSERT_TRUE(waitForTitle(*tab, "Page"));
    EXPECT_EQ(tab->filterHash(), "key");
}

TEST_P(BrowserTabPolicyTest, ACrossSiteLinkIsReissuedOnceWithDoNotTrack)
{
    // A setting of 2 is sent as DNT: 1, as the table in the privacy header test shows.
    user().settings().setValue(platform::Value(std::int64_t(2)), "doNotTrack");
    auto tab = makeTab();
    ASSERT_TRUE(loadAndWait(*tab, "/page", "Page"));
    followLink(*tab, "away", otherSite("/away"));
    ASSERT_TRUE(waitForTitle(*tab, "Away"));
    // The link was followed without the header, yet the server sees one request and it carries it.
    // The first navigation therefore has to be stopped before it reaches the network, or the list
    // would start with "".
    EXPECT_EQ(requestsFor("/away"), std::vector<std::string> { "1" });
    // The reissued navigation stays in the same tab.
    EXPECT_TRUE(m_controller->opened.empty());
}

// The tab's own loads carry the privacy headers from the start: the engine asks once and the
// server sees one request, with the header (a new address right after the restored page too).
// Restart after restart the page is in the history once: the history each restart saves is the
// one it restored, less the items after the page, which a new load of it drops.
TEST_P(BrowserTabPolicyTest, ARestoredPageAndATypedAddressGoOutOnceWithThePrivacyHeaders)
{
    user().settings().setValue(platform::Value(std::int64_t(2)), "doNotTrack");
    // Both ways of restoring go through three restarts, each starting from what the one before it
    // saved. An entry added or lost per restart would show up in the lists below.
    for (bool shown : { true, false }) {
        auto state = storedState();
        std::shared_ptr<BrowserTabView> tab;
        for (int restart = 1; restart <= 3; ++restart) {
            SCOPED_TRACE(fmt::format("{}, restart {}", shown ? "shown at once" : "shown later", restart));
            // Emptied just before the restore, so that the count further down covers this one
            // load.
            restartPolicyLog();
            tab = restoreTab(state, shown);
            // Saved before its page arrives (the browser quit at once), the tab keeps its history.
            EXPECT_EQ(tab->savedState(), state);
            ASSERT_TRUE(waitForTitle(*tab, "Second"));
            waitUntilIdle(*tab);
            EXPECT_EQ(requestsFor("/second"), std::vector<std::string> { "1" });
            EXPECT_EQ(policyQuestions(), 1);
            // The stored history was Page, Second, A. Page stays behind the shown entry, and A is
            // gone because Second was loaded anew with its header. From the second restart on, the
            // state holds just Page and Second.
            EXPECT_EQ(addresses(tab->backList()), std::vector<std::string> { "/page" });
            EXPECT_EQ(tab->url()->path(), "/second");
            EXPECT_TRUE(tab->forwardList().empty());
            auto saved = tab->savedState();
            ASSERT_TRUE(saved);
            // The next restart begins from this state, which is what makes the three rounds build
            // on each other.
            state = *saved;
            // The counts above are exact, so the requests of this round must not reach the next.
            // The lock lasts to the end of the iteration, after all the waiting is done.
            std::lock_guard lock(m_lock);
            m_requests.clear();
        }

        // Uses the tab of the third restart, to show that its history can still be walked: Page is
        // shown and Second becomes the forward entry.
        tab->goBack();
        ASSERT_TRUE(waitForTitle(*tab, "Page"));
        EXPECT_EQ(addresses(tab->forwardList()), std::vector<std::string> { "/second" });
        // Once the page has arrived the tab saves its history as it is now, not the one restored.
        EXPECT_NE(tab->savedState(), state);

        // The new address follows the restored page closely, and both log and request list are
        // checked for one entry, so a question asked a second time in order to add headers would
        // fail here.
        restartPolicyLog();
        tab->load(webURL("/b"), std::nullopt, false, std::nullopt, true);
        ASSERT_TRUE(waitForTitle(*tab, "B"));
        EXPECT_EQ(requestsFor("/b"), std::vector<std::string> { "1" });
        EXPECT_EQ(policyQuestions(), 1);
        std::lock_guard lock(m_lock);
        m_requests.clear();
    }
}

// The counterpart of the test above: with no header to add, the restored page is still asked about
// once and requested once.
TEST_P(BrowserTabPolicyTest, WithThePrivacySettingsOffTheTabsOwnLoadsGoAsTheyAre)
{
    user().settings().setValue(platform::Value(std::int64_t(0)), "doNotTrack");
    auto state = storedState();
    restartPolicyLog();
    auto tab = restoreTab(state, false);
    ASSERT_TRUE(waitForTitle(*tab, "Second"));
    waitUntilIdle(*tab);
    EXPECT_EQ(requestsFor("/second").size(), 1u);
    // One request whose DNT is empty, which means that the header was not sent at all.
    EXPECT_EQ(requestsFor("/second"), std::vector<std::string> { "" });
    EXPECT_EQ(policyQuestions(), 1);
    EXPECT_EQ(addresses(tab->backList()), std::vector<std::string> { "/page" });
    // Here the entry after the page survives, unlike in the test with the header, where the fresh
    // load of the page cuts off what followed it.
    EXPECT_EQ(addresses(tab->forwardList()), std::vector<std::string> { "/a" });

    restartPolicyLog();
    tab->load(webURL("/b"), std::nullopt, false, std::nullopt, true);
    ASSERT_TRUE(waitForTitle(*tab, "B"));
    EXPECT_EQ(requestsFor("/b"), std::vector<std::string> { "" });
    EXPECT_EQ(policyQuestions(), 1);
}

TEST_P(BrowserTabPolicyTest, APinnedTabOpensOtherSitesInNewTabsAndKeepsItsOwn)
{
    auto tab = makeTab();
    ASSERT_TRUE(loadAndWait(*tab, "/page", "Page"));
    // Pinned only after the page has loaded, so the first load is not subject to the rule being
    // tested.
    tab->setPinned(true);
    followLink(*tab, "away", otherSite("/away"));
    ASSERT_TRUE(runUntil([&] { return !m_controller->opened.empty(); }));
    EXPECT_EQ(m_controller->opened[0].url, otherSite("/away"));
    EXPECT_EQ(m_controller->opened[0].destination, URLDestionation::newTab);
    // The tab only asks its controller for a new tab. If it also loaded the link itself, the
    // server would have seen the request.
    EXPECT_TRUE(requestsFor("/away").empty());

    followLink(*tab, "near", url("/second"));
    ASSERT_TRUE(waitForTitle(*tab, "Second"));
    // Still one: the link within the site was loaded in place and added nothing.
    EXPECT_EQ(m_controller->opened.size(), 1u);
}

// "Open links of other sites in a new tab" and its twin for the page's own site each act on their
// own kind of link: the link goes to a new tab, the other kind loads in the tab.
TEST_P(BrowserTabPolicyTest, ALinkOpensInANewTabByTheSettingForItsSite)
{
    // One row per setting: the address that has to leave the tab, and the one that has to load in
    // it, with the title that proves its arrival.
    struct Case {
        bool newTabForOtherSites;
        std::string inNewTab, inPlace, inPlaceTitle;
    };
    for (auto& test : { Case { true, otherSite("/away"), url("/second"), "Second" },
             Case { false, url("/second"), otherSite("/away"), "Away" } }) {
        SCOPED_TRACE(test.newTabForOtherSites ? "other sites" : "the same site");
        // Exactly one of the two settings is 1 in each round. In the first, openLinkOtherDomain is
        // 1 and openLinkSameDomain is 0, so /away on localhost goes to a new tab and /second loads
        // in place; the second round reverses both.
        settings().setValue(platform::Value(std::int64_t { test.newTabForOtherSites ? 0 : 1 }), "openLinkSameDomain");
        settings().setValue(platform::Value(std::int64_t { test.newTabForOtherSites ? 1 : 0 }), "openLinkOtherDomain");
        // The controller outlives the round, so the tab opened in the previous one has to be
        // forgotten before waiting for a new entry.
        m_controller->opened.clear();
        auto tab = makeTab();
        ASSERT_TRUE(loadAndWait(*tab, "/page", "Page"));
        auto linkId = [&](const std::string& address) { return address == url("/second") ? "near" : "away"; };
        followLink(*tab, linkId(test.inNewTab), test.inNewTab);
        ASSERT_TRUE(runUntil([&] { return !m_controller->opened.empty(); }));
        EXPECT_EQ(m_controller->opened[0].url, test.inNewTab);
        EXPECT_EQ(m_controller->opened[0].destination, URLDestionation::newTab);
        // The page underneath must not have moved. The link that loads in place is followed only
        // after this check.
        EXPECT_EQ(tab->webView()->title(), "Page");

        followLink(*tab, linkId(test.inPlace), test.inPlace);
        ASSERT_TRUE(waitForTitle(*tab, test.inPlaceTitle));
        EXPECT_EQ(m_controller->opened.size(), 1u);
    }
}

TEST_P(BrowserTabPolicyTest, AnIframeOfAnotherSiteInAPinnedTabOpensNoTab)
{
    auto tab = makeTab();
    ASSERT_TRUE(loadAndWait(*tab, "/framed", "Framed"));
    tab->setPinned(true);
    // The headless engine is handed the frame's navigation directly. The other one reloads the
    // page, so that its iframe is asked for again, this time with the tab pinned.
    if (isHeadless())
        headless(*tab).navigateSubframe(platform::URLRequest(*platform::URL::create(otherSite("/frame"))));
    else
        tab->reload();
    // In the other engine the frame is requested once by the first load and once by the reload,
    // hence two. With the headless engine the condition holds at once.
    ASSERT_TRUE(runUntil([&] { return requestsFor("/frame").size() >= (isHeadless() ? 0u : 2u); }));
    ASSERT_TRUE(waitForTitle(*tab, "Framed"));
    // What is checked next is that nothing happened, so work already queued gets its chance to run
    // first.
    platform::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(m_controller->opened.empty());
    if (isHeadless())
        EXPECT_EQ(headless(*tab).loadedSubframes().size(), 1u);
}

TEST_P(BrowserTabPolicyTest, AFeedShowsTheFeedPage)
{
    auto tab = makeTab();
    tab->load(webURL("/feed.xml"));
    // The reader page fills itself in from the feed where scripts run.
    ASSERT_TRUE(waitForTitle(*tab, isHeadless() ? url("/feed.xml") : "Test News"));
    // The reader page is shown under the feed's own address, so the tab's address does not change
    // to some internal one.
    EXPECT_EQ(tab->webView()->url()->absoluteString(), url("/feed.xml"));
    // Without scripts the title stays the address, so the source is searched for the link to the
    // feed instead.
    if (isHeadless())
        EXPECT_NE(headless(*tab).documentSource().find("href=\"" + url("/feed.xml") + "\""), std::string::npos);
}

// A subscription link the person follows asks whether to subscribe to its list and is no page of its
// own: the tab stays on the page it was on, and the list is subscribed once the person agrees.
TEST_P(BrowserTabPolicyTest, ASubscriptionLinkAsksToSubscribeAndLoadsNoPage)
{
    // An alert needs a view controller to be presented on, and that controller a window. The test
    // builds both and gives the controller a plain pointer to the root.
    auto window = std::make_shared<platform::Window>(platform::Rect { 0, 0, 800, 600 });
    auto root = std::make_shared<platform::ViewController>();
    window->setRootViewController(root);
    m_controller->presenter = root.get();
    auto tab = makeTab();
    ASSERT_TRUE(loadAndWait(*tab, "/lists", "Lists"));
    followLink(*tab, "subscribe", "abp:subscribe?location=http%3A%2F%2Flists.example%2Fads.txt&title=Ads%20List");
    // Looked up afresh on each call, since the test goes through two alerts. It is null when
    // nothing is presented or when what is presented is no alert.
    auto question = [&] { return dynamic_cast<platform::AlertController*>(root->presentedViewController()); };
    ASSERT_TRUE(runUntil([&] { return question() != nullptr; }));
    waitUntilIdle(*tab);
    EXPECT_EQ(question()->message(), localizedString("InstallFiltersRequest"));
    EXPECT_EQ(tab->url()->path(), "/lists");
    EXPECT_EQ(tab->webView()->url()->path(), "/lists") << "the link loaded as a page";
    EXPECT_EQ(tab->webView()->title(), std::optional<std::string>("Lists"));
    EXPECT_TRUE(m_services.subscribedLists.empty()) << "subscribed before the person agreed";

    question()->tapAction(*question()->actions().front());
    EXPECT_EQ(m_services.subscribedLists,
        (std::vector<std::pair<std::string, std::string>> { { "http://lists.example/ads.txt", "Ads List" } }));

    // What the engine is told of such a link: not to load it. Let through, WebKitGTK ends it in the
    // page that says it cannot be opened, later than anything here can wait for.
    auto link = *platform::URL::create("abp:subscribe?location=http%3A%2F%2Flists.example%2Fb.txt&title=B");
    // Describes a link followed in the main frame that targets the main frame, as the engine would
    // report it, so that the answer can be read directly.
    platform::NavigationAction action { platform::NavigationType::LinkActivated, platform::URLRequest(link),
        platform::FrameInfo::mainFrame(*tab->webView()->url()), platform::FrameInfo::mainFrame(*tab->webView()->url()) };
    action.isUserGesture = true;
    std::optional<platform::NavigationActionPolicy> policy;
    tab->decidePolicyForNavigationAction(*tab->webView(), action, {},
        [&](platform::NavigationActionPolicy decided, platform::WebpagePreferences) { policy = decided; });
    // The answer to the engine and the question to the person are separate callbacks, so both are
    // waited for, in whichever order they come.
    ASSERT_TRUE(runUntil([&] { return policy.has_value() && question() != nullptr; }));
    EXPECT_EQ(*policy, platform::NavigationActionPolicy::Cancel) << "the link is loaded as a page";
    question()->tapAction(*question()->actions().back());
    // Declining adds nothing: the one entry is the list agreed to earlier.
    EXPECT_EQ(m_services.subscribedLists.size(), 1u);
    // The root controller dies with this test's locals, so the pointer to it is dropped first.
    m_controller->presenter = nullptr;
}

TEST_P(BrowserTabPolicyTest, AnExceptionFilterShowsTheBlockedPageWithALinkWithoutFilters)
{
    user().settings().setValue(platform::Value(true), "filtersEnabled");
    // The pattern is anchored at the end, so it matches the address of /second whatever the port
    // is.
    user().filters().addExceptionFilter(std::string("/second$"), 0);
    auto tab = makeTab();
    tab->load(webURL("/second"));
    ASSERT_TRUE(waitForTitle(*tab, "Blocked"));
    // The blocked page takes the place of the load, so the request must not have gone out at all.
    EXPECT_TRUE(requestsFor("/second").empty());
    // The link puts "nofilters-" in front of the address. When it is followed,
    // handleSpecialAddress() strips that prefix again, as the table of special addresses shows.
    if (isHeadless())
        EXPECT_NE(headless(*tab).documentSource().find("href=\"nofilters-" + url("/second") + "\""), std::string::npos);
}

// The user's filters are read on a worker: a navigation asked meanwhile waits for them, and the
// page never loads before its exception groups had their say.
TEST_P(BrowserTabPolicyTest, ANavigationBeforeTheFiltersAreReadWaitsForTheirDecision)
{
    user().settings().setValue(platform::Value(true), "filtersEnabled");
    // The filter is written to the user's folder as a file, not added through the engine, because
    // the test is about the time before that file has been read.
    auto folder = *user().folder();
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(platform::writePropertyListFile(folder / "exception_filters.plist",
        platform::Array { platform::Dictionary { { "id", "E" }, { "title", "Mine" }, { "exception", true }, { "enabled", true },
            { "filters", platform::Array { FilterManager::newExceptionFilter(std::string("/second$")) } } } }));
    auto tab = makeTab();
    {
        // Keeps the workers occupied for the length of this block, so the reading of the filters
        // cannot finish inside it. Leaving the block frees them, and the held navigation can then
        // be decided.
        vu::test::BusyWorkers workers;
        tab->load(webURL("/second"));
        platform::RunLoop::main().runUntilIdle();
        // Confirms that the situation being tested really exists. Had the filters been read
        // already, the missing request below would prove nothing about waiting.
        EXPECT_FALSE(user().filters().areContentsLoaded());
        EXPECT_TRUE(requestsFor("/second").empty());
    }
    ASSERT_TRUE(waitForTitle(*tab, "Blocked"));
    EXPECT_TRUE(requestsFor("/second").empty());
}

TEST_P(BrowserTabPolicyTest, RewritesOfOneNavigationStopAfterFive)
{
    auto a = *platform::URL::create(url("/a"));
    auto b = *platform::URL::create(url("/b"));
    // Each address is rewritten to the other, so without a limit the navigation would go round for
    // ever.
    m_services.rewrite = [&](const platform::URL& address) -> std::optional<platform::URL> {
        if (address == a)
            return b;
        if (address == b)
            return a;
        return std::nullopt;
    };
    auto tab = makeTab();
    tab->load(webURL("/a"));
    // Which of the two pages is finally requested is left open; what counts is that exactly one
    // is.
    ASSERT_TRUE(runUntil([&] { return requestsFor("/a").size() + requestsFor("/b").size() == 1; }));
    ASSERT_TRUE(waitUntilIdle(*tab));
    EXPECT_EQ(m_services.rewriteCalls, BrowserTabView::kMaximumRewrites);
    // Asked again after the tab has come to rest, to catch a second request that arrives late.
    EXPECT_EQ(requestsFor("/a").size() + requestsFor("/b").size(), 1u);
}

TEST_P(BrowserTabPolicyTest, ThePageScriptsReportTheIconAndTheFeeds)
{
    if (isHeadless())
        GTEST_SKIP() << "the headless engine runs no page scripts";
    auto tab = makeTab();
    ASSERT_TRUE(loadAndWait(*tab, "/news", "News"));
    // The functions belong to the app's own scripts, so they are called in the client's content
    // world. The page's world is separate and does not see them.
    tab->evaluateJavaScript("getFavIcon(); getRSSFeeds();", std::nullopt, platform::ContentWorld::defaultClient());
    // Icon and feeds are reported on their own, so both have to be there before the checks. The
    // page gives them as relative paths, and the reports are expected to hold full addresses.
    ASSERT_TRUE(runUntil([&] { return tab->favIconUrl() && tab->rssFeeds(); }));
    EXPECT_EQ(tab->favIconUrl()->absoluteString(), url("/icon.png"));
    ASSERT_EQ(tab->rssFeeds()->size(), 1u);
    EXPECT_EQ(platform::find(tab->rssFeeds()->front(), "url")->stringValue(), url("/feed.xml"));
    EXPECT_EQ(platform::find(tab->rssFeeds()->front(), "title")->stringValue(), "Headlines");
}

TEST_P(BrowserTabPolicyTest, TheBridgePerformsWhatScriptsAskAndRefusesTheRest)
{
    if (!isHeadless())
        GTEST_SKIP() << "messages are posted straight to the headless engine";
    auto tab = makeTab();
    ASSERT_TRUE(loadAndWait(*tab, "/page", "Page"));
    auto& backend = headless(*tab);
    // Shared with the page, whose request may answer after a failed wait ended the test.
    auto evaluatedScripts = std::make_shared<std::vector<std::string>>();
    auto& evaluated = *evaluatedScripts;
    // Answers in place of a script engine. It keeps only the scripts run in the client's world,
    // which is where the bridge calls back, and returns an empty value for each.
    backend.setScriptResponder([evaluatedScripts](platform::WebView&, const platform::HeadlessWebViewBackend::JavaScriptRequest& request) {
        if (request.world.isDefaultClient())
            evaluatedScripts->push_back(request.source);
        return platform::Expected<platform::Value>(platform::Value());
    });
    using platform::Value;
    // The two helpers differ in handler name and in content world. `internal` speaks as the app's
    // own scripts and `page` as a script of the web page, so the same message can be sent through
    // both and the outcomes compared.
    auto internal = [&](platform::Dictionary body) {
        backend.postScriptMessage("VuredUvarazInternal", platform::ContentWorld::defaultClient(), Value(std::move(body)));
    };
    auto page = [&](platform::Dictionary body) {
        backend.postScriptMessage("VuredUvaraz", platform::ContentWorld::page(), Value(std::move(body)));
    };

    internal({ { "feeds", Value(platform::Array { Value(platform::Dictionary { { "url", Value(url("/feed.xml")) }, { "title", Value("F") } }) }) } });
    ASSERT_TRUE(tab->rssFeeds());
    EXPECT_EQ(tab->rssFeeds()->size(), 1u);
    internal({ { "favIcon", Value(url("/icon.png")) } });
    EXPECT_EQ(tab->favIconUrl()->absoluteString(), url("/icon.png"));

    // Only the app's own pages add search terms, only the reader page sets the reader's, and a
    // page's script opens windows only as the pop-up setting allows.
    page({ { "addSearchHistory", Value("secret") } });
    page({ { "readermode-fontsize", Value(std::int64_t(31)) } });
    page({ { "openWindow", Value(otherSite("/away")) } });
    EXPECT_TRUE(m_services.searchTerms.empty());
    EXPECT_NE(user().settings().intForKey("readerFontSize"), std::optional<std::int64_t>(31));
    // The same message that was ignored a moment ago now takes effect: what changed is the tab's
    // mode, not the sender.
    tab->startReaderMode();
    page({ { "readermode-fontsize", Value(std::int64_t(31)) } });
    EXPECT_EQ(user().settings().intForKey("readerFontSize"), std::optional<std::int64_t>(31));

    internal({ { "openWindow", Value(otherSite("/second")) } });
    ASSERT_TRUE(runUntil([&] { return !m_controller->opened.empty(); }));
    // One entry in all, so the openWindow sent earlier through `page` has opened nothing.
    EXPECT_EQ(m_controller->opened.size(), 1u);
    EXPECT_EQ(m_controller->opened[0].url, otherSite("/second"));
    EXPECT_EQ(m_controller->opened[0].destination, URLDestionation::newTab);

    internal({ { "command", Value("close") } });
    internal({ { "command", Value("source") } });
    // Just the source command shows up among the performed toolbar actions; "close" leaves no
    // entry there.
    EXPECT_EQ(m_controller->performed, std::vector<int> { ToolbarItemType(ToolbarItemType::sourceCode).rawValue() });

    // A path that climbs out of the folder opens nothing. The next tab to appear, the second in
    // all, is the module's, and the count at the end of the test is still two.
    internal({ { "openFile", Value("../../../etc/passwd") } });
    // A module's own page opens in a new tab from a copy the page may read.
    internal({ { "openFile", Value("WordCount.vantumodule") } });
    ASSERT_TRUE(runUntil([&] { return m_controller->opened.size() == 2; }));
    EXPECT_EQ(m_controller->opened[1].destination, URLDestionation::newTab);
    auto copy = platform::URL::create(m_controller->opened[1].url);
    ASSERT_TRUE(copy && copy->isFileURL()) << m_controller->opened[1].url;
    // The copy lies in the temporary folder under the module's own name, and its content is
    // compared with the bundled file.
    EXPECT_EQ(std::filesystem::path(copy->path()), m_root / "tmp" / "WordCount.vantumodule");
    EXPECT_EQ(vu::test::readFile(copy->path()), vu::test::readFile(platform::Bundle::main().resourcePath() / "Modules" / "WordCount.vantumodule"));
    internal({ { "openApp", Value("https://example.com/") } });
    internal({ { "openApp", Value("spotify:track:1") } });
    // The https address was not handed to the system; only the one with an app's scheme was.
    EXPECT_EQ(m_opener.opened, std::vector<std::string> { "spotify:track:1" });

    internal({ { "get", Value(url("/status500")) }, { "callback", Value("done") } });
    ASSERT_TRUE(runUntil([&] { return !evaluated.empty(); }));
    // The callback gets the status and the body as a script string. For a body of boom "quoted", a
    // line break and line, the quotes become \" and the break becomes \n, so the text stays one
    // valid literal.
    EXPECT_EQ(evaluated.back(), "done(500, \"boom \\\"quoted\\\"\\nline\")");
    platform::RunLoop::main().runUntilIdle();
    // Run until idle first, so that a tab opened late by one of the refused messages would still
    // be counted.
    EXPECT_EQ(m_controller->opened.size(), 2u);
}

TEST_P(BrowserTabPolicyTest, SpecialAddressesFollowTheirTable)
{
    if (!isHeadless())
        GTEST_SKIP() << "the table does not depend on the engine";
    // With this off, addresses of other apps such as spotify: are refused, while tel: and mailto:
    // are still handed over when the person activated them.
    user().settings().setValue(platform::Value(false), "pageCanOpenApps");
    auto tab = makeTab();
    struct Case {
        const char* url;
        bool isMainFrame;
        bool isUserActivated;
        // Nothing: the navigation goes its normal way; else load flag and replacement.
        std::optional<std::pair<bool, std::string>> outcome;
        // The address the opener must receive, or null when it must receive none.
        const char* handedOver;
    };
    // The rows vary one condition at a time. The nofilters- address loads its target only in the
    // main frame and on a person's action; without either, the load flag is false. webs: is
    // replaced by https:. A tel: link the person activated reaches the opener, while the same link
    // without activation does not.
    const Case cases[] = {
        { "nofilters-https://a.example/x", true, true, std::pair { true, "https://a.example/x" }, nullptr },
        { "nofilters-https://a.example/x", false, true, std::pair { false, "" }, nullptr },
        { "nofilters-https://a.example/x", true, false, std::pair { false, "" }, nullptr },
        { "webs://a.example/y", true, true, std::pair { true, "https://a.example/y" }, nullptr },
        { "tel:+49301234", true, true, std::pair { true, "" }, "tel:+49301234" },
        { "tel:+49301234", true, false, std::pair { false, "" }, nullptr },
        { "mailto:a@example.com", true, true, std::pair { true, "" }, "mailto:a@example.com" },
        { "spotify:track:1", true, true, std::pair { false, "" }, nullptr },
        { "https://a.example/", true, true, std::nullopt, nullptr },
        { "about:blank", true, true, std::nullopt, nullptr },
        { "x-apple-data-detectors://1", true, true, std::nullopt, nullptr },
        // Modules come only over https, and only as module files; a list link needs its list.
        { "vantumodule://a.example/m.vantumodule", true, true, std::nullopt, nullptr },
        { "vantumodules://a.example/m.js", true, true, std::nullopt, nullptr },
        { "abp:subscribe?title=x", true, true, std::nullopt, nullptr },
    };
    for (const auto& c : cases) {
        // Emptied for each row, because the comparison below is with the whole list and not with
        // its last entry.
        m_opener.opened.clear();
        auto outcome = tab->handleSpecialAddress(*platform::URL::create(c.url), std::nullopt,
            platform::NavigationType::LinkActivated, c.isMainFrame, c.isUserActivated);
        // Brings the outcome into the form of the table. A missing replacement becomes "", and an
        // empty optional stays empty, so "handled but not loaded" and "not special" remain
        // distinct.
        std::optional<std::pair<bool, std::string>> got;
        if (outcome)
            got = std::pair { outcome->load, outcome->replacement ? outcome->replacement->absoluteString() : "" };
        EXPECT_EQ(got, c.outcome) << c.url << " " << c.isMainFrame << c.isUserActivated;
        EXPECT_EQ(m_opener.opened, c.handedOver ? std::vector<std::string> { c.handedOver } : std::vector<std::string> {}) << c.url;
    }
    // The refused app launch says so.
    ASSERT_FALSE(m_notifications.added.empty());
    // The last notification is still the one about this address, so the rows after it in the table
    // added none of their own.
    EXPECT_NE(m_notifications.added.back().body.find("spotify:track:1"), std::string::npos);
}

// The parameters are expanded when the test program starts, so a test defined further down in the
// same suite is run for them too. The engine's name becomes part of the test's name and may
// therefore hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Backends, BrowserTabPolicyTest, ::testing::ValuesIn(vu::test::tabBackends()),
    [](const auto& info) { return info.param.name; });

} // namespace


// One rule for the headers the policy adds and for what it finds already in a request.
TEST_P(BrowserTabPolicyTest, ThePrivacyHeadersFollowTheSettingsAndAreFoundInARequest)
{
    if (!isHeadless())
        GTEST_SKIP() << "the rule does not depend on the engine";
    using platform::NavigationType;
    auto& settings = user().settings();
    struct Case {
        const char* name;
        std::int64_t doNotTrack, referrer;
        bool doNotSell;
        NavigationType type;
        bool isSameSite, allowsUniversalLinks;
        // Empty when the navigation needs no change at all, which is different from a
        // PrivacyHeaders whose fields are all unset.
        std::optional<PrivacyHeaders> expected;
    };
    auto headers = [](std::optional<std::string> dnt, bool gpc, bool referrer) { return PrivacyHeaders { dnt, gpc, referrer }; };
    // doNotTrack 0 adds nothing, 1 sends "0" and 2 sends "1". httpReferrer 1 removes the referrer
    // on the way to another site, and in the last but one row 2 removes it within the same site
    // too. A same-site link that may open an app is left alone at 2 and 1, but gets DNT and loses
    // its referrer at 2 and 2.
    const Case cases[] = {
        { "all off", 0, 0, false, NavigationType::Other, false, false, std::nullopt },
        { "tracking allowed", 1, 0, false, NavigationType::Other, true, false, headers("0", false, false) },
        { "tracking refused, no sale", 2, 0, true, NavigationType::Reload, true, false, headers("1", true, false) },
        { "cross-site referrer", 0, 1, false, NavigationType::Other, false, false, headers(std::nullopt, false, true) },
        { "same-site referrer kept", 0, 1, false, NavigationType::Other, true, false, std::nullopt },
        { "same-site app link", 2, 1, false, NavigationType::LinkActivated, true, true, std::nullopt },
        { "same-site app link, no referrer at all", 2, 2, false, NavigationType::LinkActivated, true, true, headers("1", false, true) },
        { "same-site link without app", 2, 0, false, NavigationType::LinkActivated, true, false, headers("1", false, false) },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        settings.setValue(platform::Value(test.doNotTrack), "doNotTrack");
        settings.setValue(platform::Value(test.referrer), "httpReferrer");
        settings.setValue(platform::Value(test.doNotSell), "doNotSell");
        auto found = PrivacyHeaders::forNavigation(settings, test.type, test.isSameSite, test.allowsUniversalLinks);
        // ASSERT, because the comparisons below dereference both sides. Where neither has a value,
        // the row is done.
        ASSERT_EQ(found.has_value(), test.expected.has_value());
        if (!found)
            continue;
        EXPECT_EQ(found->doNotTrack, test.expected->doNotTrack);
        EXPECT_EQ(found->sendsPrivacyControl, test.expected->sendsPrivacyControl);
        EXPECT_EQ(found->removesReferrer, test.expected->removesReferrer);
    }

    auto all = headers("1", true, true);
    // Builds a request with exactly the given headers, to ask whether they already satisfy the
    // rule.
    auto request = [](std::vector<std::pair<std::string, std::string>> fields) {
        platform::URLRequest result(*platform::URL::create("https://example.com/"));
        for (const auto& [name, value] : fields)
            result.setValue(value, name);
        return result;
    };
    platform::URLRequest applied(*platform::URL::create("https://example.com/"));
    // The request starts with a referrer, so that applyTo() has something to remove as well as
    // headers to add.
    applied.setValue("https://other.example/", "Referer");
    all.applyTo(applied);
    // What applyTo() has done must count as carried. Otherwise a navigation reissued with the
    // headers would look as if it still lacked them.
    EXPECT_TRUE(all.areCarriedBy(applied));
    EXPECT_EQ(applied.valueForHTTPHeaderField("DNT"), "1");
    EXPECT_EQ(applied.valueForHTTPHeaderField("Sec-GPC"), "1");
    EXPECT_FALSE(applied.valueForHTTPHeaderField("Referer"));
    // Each of these fails for one reason: DNT has the wrong value, then Sec-GPC is missing, then
    // both are right but the referrer is still there.
    EXPECT_FALSE(all.areCarriedBy(request({ { "DNT", "0" }, { "Sec-GPC", "1" } })));
    EXPECT_FALSE(all.areCarriedBy(request({ { "DNT", "1" } })));
    EXPECT_FALSE(all.areCarriedBy(request({ { "DNT", "1" }, { "Sec-GPC", "1" }, { "Referer", "https://other.example/" } })));
    // With nothing to add and no referrer to remove, a request that has a referrer already
    // satisfies the rule.
    EXPECT_TRUE(headers(std::nullopt, false, false).areCarriedBy(request({ { "Referer", "https://other.example/" } })));
}
