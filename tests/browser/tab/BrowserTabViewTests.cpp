/*
 * Checks a browser tab from outside: identity, session record, handlers, teardown, locking, place
 * in the view tree, proxy, cookies, button and preview. The TEST_P cases run once per backend on
 * the BrowserTabTest fixture, whose server and request list show what really reached the network.
 * The two plain TabProxy tests need no engine and check how settings become proxy configurations
 * and which hosts those cover. Settings that shape a tab are mostly written before the tab is
 * made.
 */
#include "browser/tab/BrowserTabTestSupport.h"

#include "browser/tab/TabProxy.h"
#include "platform/ui/ImageView.h"
#include "screens/tabs/PreviewTab.h"
#include "screens/tabs/TabButton.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/net/URLSession.h"
#include "platform/net/URLSessionDataTask.h"
#include "platform/net/support/TestServers.h"
#include "platform/web/UserContentController.h"
#include "support/Awaited.h"
#include "support/RunUntil.h"
#include "users/Settings.h"

#include <httplib.h>

#include <algorithm>
#include <mutex>

using namespace vu;
using vu::test::BrowserTabTest;

// Covers the three forms of the id option: absent, empty and given. An empty id counts as none, so
// it gets a fresh one instead of being kept.
TEST_P(BrowserTabTest, ANewTabGetsAFreshIdAndARestoredTabKeepsItsOwn)
{
    auto fresh = makeTab();
    auto emptyId = makeTab({ .id = std::string() });
    auto restored = makeTab({ .id = std::string("5F1C0C0A-1111-4222-8333-444455556666") });

    // 36 is the length of a UUID as text, 32 hex digits and 4 hyphens, like the restored id above.
    EXPECT_EQ(fresh->id().size(), 36u);
    EXPECT_EQ(emptyId->id().size(), 36u);
    EXPECT_NE(fresh->id(), emptyId->id());
    EXPECT_EQ(restored->id(), "5F1C0C0A-1111-4222-8333-444455556666");
    ASSERT_NE(fresh->webView(), nullptr);
}

TEST_P(BrowserTabTest, TheSessionRecordOfAHiddenPublicTabHoldsOnlyIdURLAndTitle)
{
    auto tab = makeTab();
    auto record = tab->sessionDictionary();
    // The count proves that the flags are left out rather than stored as false.
    EXPECT_EQ(record.size(), 3u);
    EXPECT_EQ(record["url"].stringValue(), "about:blank?empty");
    EXPECT_EQ(record["title"].stringValue(), "");

    ASSERT_TRUE(loadAndWait(*tab, "/page", "Page"));
    auto container = std::make_shared<platform::View>(platform::Rect { 0, 0, 800, 600 });
    tab->setPinned(true);
    tab->activate(container.get());
    // Taken again because the record is a snapshot; the one above does not follow the load, the
    // pin or the activation.
    record = tab->sessionDictionary();
    EXPECT_EQ(record["url"].stringValue(), url("/page"));
    EXPECT_EQ(record["title"].stringValue(), "Page");
    EXPECT_TRUE(record["active"].boolValue());
    EXPECT_TRUE(record["pinned"].boolValue());
    // A null result means the key is absent, which a false value would not show.
    EXPECT_EQ(platform::find(record, "private"), nullptr);
}

TEST_P(BrowserTabTest, SettingTheHandlersReportsThePresentStateAtOnce)
{
    auto tab = makeTab();
    ASSERT_TRUE(loadAndWait(*tab, "/page", "Page"));
    // The page's feed script answers on its own time (WebKitGTK: with an empty list, sometimes
    // after the title): the handler reports whatever the tab holds when it is set.
    std::string feeds = tab->hasFeeds() ? "feeds" : "no feeds";
    // The handlers below capture this by reference, so it must be there for as long as they can be
    // called.
    std::vector<std::string> calls;
    tab->setHandlers({
        .urlUpdated = [&](const auto& address) { calls.push_back("url " + (address ? address->path() : "-")); },
        .progressUpdated
        = [&](bool loading, double) { calls.push_back(loading ? "progress loading" : "progress idle"); },
        .serverTrustUpdated = [&](const auto& trust) { calls.push_back(trust ? "trust" : "no trust"); },
        .navigationUpdated = [&](bool back, bool) { calls.push_back(back ? "back" : "no back"); },
        .favIconUpdated = [&](const auto&) { calls.push_back("favicon"); },
        .feedsUpdated = [&](const auto& feeds) { calls.push_back(feeds ? "feeds" : "no feeds"); },
        .backgroundChanged = [&](const auto&) { calls.push_back("background"); },
        .pageLoadFinished = [&] { calls.push_back("loaded"); },
    });
    // Setting eight handlers gives eight calls in a fixed order that is not the order of the
    // fields: progress comes first and background last. The finished load is reported too,
    // although it ended before the handlers were set.
    EXPECT_EQ(calls,
        (std::vector<std::string> {
            "progress idle", "url /page", "no trust", "no back", "favicon", "loaded", feeds, "background" }));

    calls.clear();
    // From here a whole load passes without a single call, yet the tab itself keeps up:
    // crashTitle() already gives the new page's title.
    tab->deactivate();
    ASSERT_TRUE(loadAndWait(*tab, "/second", "Second"));
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(tab->crashTitle(), "Second");
}

TEST_P(BrowserTabTest, TearDownRemovesHandlersScriptsAndDelegatesOnce)
{
    auto tab = makeTab();
    // Taken before the teardown, so the checks below look at the same controller the tab
    // registered with.
    auto& controller = *tab->webView()->configuration().userContentController();
    EXPECT_EQ(controller.scriptMessageHandlers().size(), 2u);
    tab->tearDown();
    EXPECT_TRUE(controller.scriptMessageHandlers().empty());
    EXPECT_TRUE(controller.userScripts().empty());
    // The web view outlives tearDown(); it has merely lost its delegate.
    EXPECT_EQ(tab->webView()->navigationDelegate(), nullptr);
    // A repeated teardown must do no harm: this is the second, and the fixture's TearDown makes a
    // third.
    tab->tearDown();
    EXPECT_TRUE(tab->isTornDown());
}

// An id marks a tab as restored. Of the three tabs, the one that has both an id and the private
// flag starts locked; the fresh private tab and the restored public one do not.
TEST_P(BrowserTabTest, OnlyARestoredPrivateTabOfAGuardedUserIsLockedAndOnlyOnce)
{
    settings().setValue(platform::Value(true), "privateTabsAuthentication");
    auto restored = makeTab({ .isPrivate = true, .id = std::string("A1B2") });
    auto fresh = makeTab({ .isPrivate = true });
    auto publicTab = makeTab({ .id = std::string("C3D4") });
    EXPECT_TRUE(restored->isLocked());
    EXPECT_FALSE(fresh->isLocked());
    EXPECT_FALSE(publicTab->isLocked());

    // Counts the subviews around a second lock(): an equal count shows that no second cover was
    // laid over the first.
    auto subviews = restored->subviews().size();
    restored->lock();
    EXPECT_EQ(restored->subviews().size(), subviews);
    // Asking directly makes no difference: a public tab does not lock.
    publicTab->lock();
    EXPECT_FALSE(publicTab->isLocked());

    // The user has no password: unlocking succeeds at once.
    restored->unlock();
    EXPECT_FALSE(restored->isLocked());

    // Going to the background locks the fresh private tab as well, which had started open, while
    // the public one stays open.
    platform::NotificationCenter::defaultCenter().post(BrowserTabView::kDidEnterBackground);
    EXPECT_TRUE(fresh->isLocked());
    EXPECT_FALSE(publicTab->isLocked());
}

TEST_P(BrowserTabTest, AnInactiveTabLeavesTheContainerUnlessTheUserKeepsTabsUnthrottled)
{
    auto container = std::make_shared<platform::View>(platform::Rect { 0, 0, 800, 600 });
    auto tab = makeTab();
    tab->activate(container.get());
    EXPECT_TRUE(tab->isActive());
    tab->deactivate();
    // With the default setting an inactive tab is taken out of its container.
    EXPECT_EQ(tab->superview(), nullptr);

    // Under the value 2 the inactive tab remains in the container but is hidden.
    settings().setValue(platform::Value(std::int64_t(2)), "inactiveTabSchedulingPolicy");
    auto other = makeTab();
    // The order matters for the check below: other is added after tab and so lies last, on top.
    tab->activate(container.get());
    other->activate(container.get());
    tab->deactivate();
    EXPECT_EQ(tab->superview(), container.get());
    EXPECT_TRUE(tab->isHidden());
    // Activating again does not reorder the container.
    tab->activate(container.get());
    EXPECT_EQ(container->subviews().back().get(), other.get());

    // The setting no longer keeps the tab, so the tab staying in the container below is due to its
    // own flag alone.
    settings().setValue(platform::Value(std::int64_t(0)), "inactiveTabSchedulingPolicy");
    tab->setMustStayInViewHierarchy(true);
    tab->deactivate();
    EXPECT_EQ(tab->superview(), container.get());
}

namespace {

// A proxy that writes down the first line of each request and refuses it.
class TabProxyServer {
public:
    TabProxyServer()
        : m_server([this](vu::test::RawServer::Connection& connection, int) {
            {
                std::lock_guard lock(m_lock);
                m_requestLines.push_back(connection.request.substr(0, connection.request.find("\r\n")));
            }
            (void)connection.send("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        })
    {
    }
    int port() const { return m_server.port(); }
    std::vector<std::string> requestLines()
    {
        // Returns a copy, so callers can search it without the lock while the proxy goes on
        // recording.
        std::lock_guard lock(m_lock);
        return m_requestLines;
    }

private:
    std::mutex m_lock;
    std::vector<std::string> m_requestLines;
    // Declared last so that it is built after the lock and the list and destroyed before them: its
    // connection handler uses both.
    vu::test::RawServer m_server;
};

// Looks for the target anywhere in a line. Callers pass host and port, since a CONNECT line names
// those and not the path.
bool TabProxyServerSaw(const std::vector<std::string>& lines, const std::string& target)
{
    return std::ranges::any_of(lines, [&](const std::string& line) { return line.find(target) != std::string::npos; });
}

} // namespace

TEST_P(BrowserTabTest, PagesAndTheTabsOwnRequestsGoThroughTheUsersProxy)
{
    TabProxyServer proxy;
    // The proxy settings are in place before the tab is made, so its web view and its own session
    // both start with them.
    settings().setValue(platform::Value(std::int64_t(1)), "proxyType");
    settings().setValue(platform::Value(std::string("127.0.0.1")), "proxyHost");
    settings().setValue(platform::Value(std::int64_t(proxy.port())), "proxyPort");
    auto tab = makeTab({ .isPrivate = true });
    auto target = "127.0.0.1:" + std::to_string(m_server->port());

    tab->load(webURL("/page"));
    ASSERT_TRUE(vu::test::runUntil([&] { return TabProxyServerSaw(proxy.requestLines(), target); }));
    // The proxy answers 403, so an empty list shows that the tab did not turn to the server
    // directly after the refusal.
    EXPECT_TRUE(requests().empty());

    vu::test::Awaited<bool> answered;
    // The tab's own session is a second way out, separate from the page load, and must take the
    // same proxy.
    auto task = tab->urlSession().dataTask(platform::URLRequest(*platform::URL::create(url("/second"))),
        [answer = answered.receiver()](std::optional<platform::Data>, std::shared_ptr<const platform::URLResponse>,
            std::optional<platform::Error>) { answer(true); });
    task->resume();
    // Any outcome counts as an answer, as the refusal may arrive as a response or as an error.
    ASSERT_TRUE(answered.wait());
    EXPECT_GE(proxy.requestLines().size(), 2u);
    EXPECT_TRUE(requests().empty());
}

// "/set" sends back the cookies it received and sets one. Had the first round's cookie been kept,
// the second body would hold it; two empty bodies show that it was not.
TEST_P(BrowserTabTest, APrivateTabsOwnRequestsNeitherSendNorKeepCookies)
{
    auto tab = makeTab({ .isPrivate = true });
    std::vector<std::string> cookiesSent;
    for (int round = 0; round < 2; ++round) {
        vu::test::Awaited<std::string> cookies;
        auto task = tab->urlSession().dataTask(platform::URLRequest(*platform::URL::create(url("/set"))),
            [answer = cookies.receiver()](std::optional<platform::Data> body, std::shared_ptr<const platform::URLResponse>,
                std::optional<platform::Error>) { answer(body ? std::string(body->begin(), body->end()) : std::string()); });
        task->resume();
        // The wait ends each round before the next begins, so the second request starts after the
        // first answer, with its cookie, has come.
        ASSERT_TRUE(cookies.wait());
        cookiesSent.push_back(*cookies);
    }
    EXPECT_EQ(cookiesSent, (std::vector<std::string> { "", "" }));
}

// A plain test without the fixture, so it sets up and clears the app root and the shared users
// itself.
TEST(TabProxy, ReadsTheUsersProxySettings)
{
    struct Case {
        std::int64_t type;
        std::optional<std::string> host;
        std::optional<std::int64_t> port;
        std::int64_t exceptionType;
        std::vector<std::string> exceptions;
        // An empty list means that no proxy is used.
        std::vector<platform::ProxyConfiguration> expected;
    };
    using Kind = platform::ProxyConfiguration::Kind;
    // Type 0 or a missing host gives no proxy; 1 gives HTTPConnect and 2 SOCKSv5. A missing port
    // becomes 1080 for SOCKSv5, and 0 or 70000, outside the range up to 65535, becomes 443 for
    // HTTPConnect. The exception type picks the list the domains go to: with 1 they are the hosts
    // left out, with 0 the only hosts carried.
    const Case cases[] = {
        { 0, "proxy.local", 8080, 0, {}, {} },
        { 1, std::nullopt, 8080, 0, {}, {} },
        { 2, "proxy.local", std::nullopt, 0, {}, { { Kind::SOCKSv5, "proxy.local", 1080, {}, {} } } },
        { 1, "proxy.local", 0, 0, {}, { { Kind::HTTPConnect, "proxy.local", 443, {}, {} } } },
        { 1, "proxy.local", 70000, 0, {}, { { Kind::HTTPConnect, "proxy.local", 443, {}, {} } } },
        { 1, "proxy.local", 3128, 1, { "intra.net" },
            { { Kind::HTTPConnect, "proxy.local", 3128, { "intra.net" }, {} } } },
        { 1, "proxy.local", 3128, 0, { "only.org" },
            { { Kind::HTTPConnect, "proxy.local", 3128, {}, { "only.org" } } } },
    };
    vu::test::TemporaryFolder root;
    platform::AppContainer::setRoot(root.path());
    UserManager::resetShared();
    {
        // The inner block ends the user's life before the shared users are reset and the root is
        // cleared.
        User user(User::makeIdentifier(), true, UserType::custom, "Proxy");
        for (const auto& test : cases) {
            auto& settings = user.settings();
            settings.setValue(platform::Value(test.type), "proxyType");
            // One user serves all the rows, so an absent value is written as an empty Value;
            // otherwise the row before would leave its host or port behind.
            settings.setValue(test.host ? platform::Value(*test.host) : platform::Value(), "proxyHost");
            settings.setValue(test.port ? platform::Value(*test.port) : platform::Value(), "proxyPort");
            settings.setValue(platform::Value(test.exceptionType), "proxyExceptionType");
            platform::Array exceptions;
            for (const auto& domain : test.exceptions)
                exceptions.emplace_back(domain);
            settings.setValue(platform::Value(exceptions), "proxyExceptions");
            EXPECT_EQ(proxyConfigurations(settings), test.expected) << test.type << " " << test.host.value_or("-");
        }
    }
    UserManager::resetShared();
    platform::AppContainer::setRoot({});
}

// The last list names the domains to carry, the one before it those to leave out; here one of the
// two is empty in each configuration.
TEST(TabProxy, AProxyWithMatchDomainsCarriesOnlyThoseAndSubdomains)
{
    platform::ProxyConfiguration only { platform::ProxyConfiguration::Kind::SOCKSv5, "p", 1080, {}, { "example.org" } };
    EXPECT_TRUE(only.appliesTo("example.org"));
    // Matches as a subdomain, and letter case is ignored.
    EXPECT_TRUE(only.appliesTo("www.EXAMPLE.org"));
    // Ends in the same letters but has no dot before them, so a bare suffix comparison would
    // wrongly accept it.
    EXPECT_FALSE(only.appliesTo("badexample.org"));
    // A leading dot in a listed domain is accepted: ".intra.net" covers host.intra.net.
    platform::ProxyConfiguration most { platform::ProxyConfiguration::Kind::HTTPConnect, "p", 3128, { ".intra.net" },
        {} };
    EXPECT_FALSE(most.appliesTo("host.intra.net"));
    EXPECT_TRUE(most.appliesTo("example.org"));
}

TEST_P(BrowserTabTest, TheTabButtonIsMadeOnceAndShowsTheTab)
{
    // Pinned and plain tabs read different settings: with these values the pinned button shows an
    // icon and the plain one does not.
    settings().setValue(platform::Value(std::int64_t(1)), "pinnedTabType");
    settings().setValue(platform::Value(std::int64_t(0)), "tabType");
    auto pinned = makeTab({ .isPinned = true });
    auto button = pinned->updateTabButton();
    ASSERT_TRUE(button);
    // A second call returns the same button, so a holder of the first one does not end up with a
    // stale copy.
    EXPECT_EQ(pinned->updateTabButton(), button);
    EXPECT_TRUE(button->isPinned());
    EXPECT_TRUE(button->showsIcon());
    EXPECT_FALSE(button->isActive());
    ASSERT_NE(button->iconView(), nullptr);
    EXPECT_NE(button->iconView()->image(), nullptr);

    auto plain = makeTab({ .isPrivate = true });
    ASSERT_TRUE(loadAndWait(*plain, "/page", "Page"));
    // Made after the load, so the button must take its title from the tab's present state.
    auto plainButton = plain->updateTabButton();
    EXPECT_FALSE(plainButton->showsIcon());
    EXPECT_TRUE(plainButton->isPrivate());
    EXPECT_EQ(plainButton->title(), "Page");
    auto container = std::make_shared<platform::View>(platform::Rect { 0, 0, 800, 600 });
    plain->activate(container.get());
    // The button already handed out follows activation and deactivation without another
    // updateTabButton() call.
    EXPECT_TRUE(plainButton->isActive());
    plain->deactivate();
    EXPECT_FALSE(plainButton->isActive());
}

TEST_P(BrowserTabTest, APreviewTabLoadsItsPageAndGoes)
{
    // Installs the factory that current() returns on the next line; it is process-wide, so the
    // test clears it at the end.
    BrowserTabView::installPreviewFactory();
    auto preview = PreviewTabFactory::current()->makePreviewTab(&user(), true);
    // waitForTitle() needs the concrete type. The pointer does not own the tab: preview keeps it
    // alive.
    auto* tab = dynamic_cast<BrowserTabView*>(preview.get());
    ASSERT_NE(tab, nullptr);
    EXPECT_TRUE(tab->isPrivate());
    preview->loadURL(*platform::URL::create(url("/second")));
    ASSERT_TRUE(waitForTitle(*tab, "Second"));
    // This tab was not made by makeTab(), so the fixture does not know it and the test has to tear
    // it down.
    preview->tearDown();
    EXPECT_TRUE(tab->isTornDown());
    PreviewTabFactory::setCurrent(nullptr);
}

// The backend's name becomes the end of each test's name, so it may hold only letters, digits and
// underscores, and no two backends may share one.
INSTANTIATE_TEST_SUITE_P(Backends, BrowserTabTest, ::testing::ValuesIn(vu::test::tabBackends()),
    [](const auto& info) { return info.param.name; });
