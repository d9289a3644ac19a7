/*
 * Runs real WebKitGTK views against a local HTTP server and checks which cookies travel between a
 * WebsiteDataStore, the engine and the server. A test makes a store, puts a view on it, loads
 * "/set" to receive a cookie or "/echo" to record what a request carries, then compares that
 * record with what the store reports. The store answers through callbacks, so each helper turns
 * the main loop until its answer is in, while the server's handlers run on threads of their own
 * and share the recorded headers under a lock.
 */
#if VU_HAS_WEBKITGTK

// Cookies the app hands the store reach the engine's loads, and a store in a folder keeps the
// engine's cookies for a later run.

#include "platform/net/HTTPCookie.h"
#include "platform/net/support/TestServers.h"
#include "platform/runloop/RunLoop.h"
#include "platform/web/WebView.h"
#include "platform/web/WebsiteDataStore.h"
#include "platform/web/webkitgtk/WebKitGTKNetworkSession.h"
#include "platform/web/webkitgtk/WebKitGTKWebsiteData.h"
#include "platform/web/webkitgtk/support/LoadEndCounter.h"
#include "platform/web/webkitgtk/support/WebKitGTKTest.h"

#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <mutex>

using namespace platform;
using vu::test::LoadEndCounter;
using vu::test::runUntil;
using vu::test::TemporaryFolder;

namespace {

// Name, domain and path match what the server's pages get, so appCookie("fromPage", ...) names the
// same cookie that "/set" hands out. Without a maximum age in extra the result is a session
// cookie.
HTTPCookie appCookie(std::string name, std::string value, Dictionary extra = {})
{
    Dictionary properties { { kHTTPCookieName, Value(std::move(name)) }, { kHTTPCookieValue, Value(std::move(value)) },
        { kHTTPCookieDomain, Value("127.0.0.1") }, { kHTTPCookiePath, Value("/") } };
    properties.merge(extra);
    return HTTPCookie::create(properties).value();
}

std::vector<std::string> names(const std::vector<HTTPCookie>& cookies)
{
    std::vector<std::string> result;
    for (auto& cookie : cookies)
        result.push_back(cookie.name() + "=" + cookie.value());
    // Sorted, so that comparisons don't depend on the order in which the engine lists its cookies.
    std::ranges::sort(result);
    return result;
}

// A server whose "/set" page sets a lasting cookie and whose "/echo" page writes down the
// cookies its requests carry.
class WebKitGTKWebsiteDataTest : public vu::test::WebKitGTKTest {
protected:
    // The handlers are registered before the server starts, and the delegate is made here because
    // makeWebView hands it to each view.
    void setUpWithEngine() override
    {
        m_server.server().Get("/set", [](const httplib::Request&, httplib::Response& response) {
            // Max-Age makes this a lasting cookie; a session cookie would not be written to the
            // folder that a later run reads.
            response.set_header("Set-Cookie", "fromPage=1; Path=/; Max-Age=3600");
            response.set_content("<title>Set</title>", "text/html");
        });
        m_server.server().Get("/echo", [this](const httplib::Request& request, httplib::Response& response) {
            std::lock_guard lock(m_lock);
            // A request without cookies adds an empty string, so "no cookies sent" stays distinct
            // from "no request came".
            m_sentCookies.push_back(request.get_header_value("Cookie"));
            response.set_content("<title>Echo</title>", "text/html");
        });
        m_server.start();
        m_delegate = std::make_shared<LoadEndCounter>();
    }

    // Views whose load ends the fixture counts.
    std::shared_ptr<WebView> makeWebView(std::shared_ptr<WebsiteDataStore> store)
    {
        // The qualified name is needed: this overload hides the base class's ones, and an
        // unqualified call would come back here.
        auto webView = WebKitGTKTest::makeWebView(std::move(store));
        webView->setNavigationDelegate(m_delegate);
        return webView;
    }

    // Returns true once the load is over, whether it finished or failed, so callers still check
    // the cookies themselves.
    bool load(WebView& webView, const std::string& path)
    {
        // Taken before the request starts: the counter runs over all the fixture's views and
        // loads, so only an increase marks this load's end.
        int ended = m_delegate->ended();
        webView.loadRequest(URLRequest(URL::create(m_server.url(path)).value()));
        return runUntil([&] { return m_delegate->ended() > ended; });
    }

    std::string lastSentCookies()
    {
        std::lock_guard lock(m_lock);
        return m_sentCookies.empty() ? std::string("(no request)") : m_sentCookies.back();
    }

    // Turns a call that reports through a completion callback into a blocking one. The ASSERT
    // leaves only this helper, so a missing answer is recorded as a failure while the test body
    // goes on.
    static void wait(const std::function<void(std::function<void()>)>& call)
    {
        bool done = false;
        call([&] { done = true; });
        ASSERT_TRUE(runUntil([&] { return done; }));
    }

    static std::vector<HTTPCookie> allCookies(WebsiteDataStore& store)
    {
        // The optional tells "not answered yet" from an answer with no cookies in it.
        std::optional<std::vector<HTTPCookie>> cookies;
        store.httpCookieStore().getAllCookies([&](auto result) { cookies = std::move(result); });
        EXPECT_TRUE(runUntil([&] { return cookies.has_value(); }));
        return cookies.value_or(std::vector<HTTPCookie> {});
    }

    TemporaryFolder m_folder;
    std::shared_ptr<LoadEndCounter> m_delegate;
    // Guards m_sentCookies, which the server's threads write and the test's thread reads.
    std::mutex m_lock;
    std::vector<std::string> m_sentCookies;
    // Last, so it stops before what its handler writes goes.
    vu::test::TestHTTPServer m_server;
};

TEST_F(WebKitGTKWebsiteDataTest, ACookieTheAppSetsIsSentByAPageLoad)
{
    // Before the first web view the store has no engine yet: the cookie has to move into it.
    for (bool setBeforeTheView : { true, false }) {
        SCOPED_TRACE(setBeforeTheView ? "set before the view" : "set after the view");
        auto store = WebsiteDataStore::nonPersistentDataStore();
        std::shared_ptr<WebView> webView;
        if (!setBeforeTheView)
            webView = makeWebView(store);
        wait([&](auto done) { store->httpCookieStore().setCookie(appCookie("app", "1"), done); });
        if (setBeforeTheView)
            webView = makeWebView(store);

        ASSERT_TRUE(load(*webView, "/echo"));

        EXPECT_EQ(lastSentCookies(), "app=1");
        EXPECT_EQ(names(allCookies(*store)), std::vector<std::string> { "app=1" });
        // The app's cookie has moved to the engine and is not left behind in the store's own
        // storage, whichever came first, the cookie or the view.
        EXPECT_TRUE(store->cookieStorage()->cookies().empty());
    }
}

// A private window closes while the engine still answers its store's cookie calls: the engine's
// cookie manager, which its answer holds, goes after the answer and never outlives the session it
// refers to (the test process ended with a crash in the engine when it did).
TEST_F(WebKitGTKWebsiteDataTest, AStoreLetGoWhileTheEngineAnswersItsCookieCallsEndsCleanly)
{
    int answered = 0;
    for (int round = 0; round < 5; ++round) {
        auto store = WebsiteDataStore::nonPersistentDataStore();
        auto webView = makeWebView(store);
        ASSERT_TRUE(load(*webView, "/set"));
        // None of the four calls is waited for here, so the view and the store are let go with
        // answers still due.
        store->httpCookieStore().setCookie(appCookie("app", "1"), [&] { ++answered; });
        store->httpCookieStore().getAllCookies([&](auto) { ++answered; });
        store->httpCookieStore().deleteCookie(appCookie("fromPage", "1"), [&] { ++answered; });
        store->httpCookieStore().getCookiePolicy([&](auto) { ++answered; });
        webView.reset();
        store.reset();
    }
    // Five rounds of four calls make 20: each callback must still run, even though its store has
    // been let go.
    EXPECT_TRUE(runUntil([&] { return answered == 20; })) << answered;
}

TEST_F(WebKitGTKWebsiteDataTest, DeletingACookieFindsItByNameDomainAndPathWhateverItsValue)
{
    auto store = WebsiteDataStore::nonPersistentDataStore();
    auto webView = makeWebView(store);
    ASSERT_TRUE(load(*webView, "/set"));
    wait([&](auto done) { store->httpCookieStore().setCookie(appCookie("app", "1"), done); });

    // The value differs from the "1" the page set; the cookie must go all the same, and "app" must
    // stay.
    wait([&](auto done) { store->httpCookieStore().deleteCookie(appCookie("fromPage", "stale value"), done); });

    EXPECT_EQ(names(allCookies(*store)), std::vector<std::string> { "app=1" });
    ASSERT_TRUE(load(*webView, "/echo"));
    EXPECT_EQ(lastSentCookies(), "app=1");
}

TEST_F(WebKitGTKWebsiteDataTest, ADisallowingPolicyRefusesThePagesCookiesAndReadsBack)
{
    auto store = WebsiteDataStore::nonPersistentDataStore();
    auto webView = makeWebView(store);
    // Reads the policy back through the engine's callback; an empty optional equals neither
    // policy, so a missing answer fails the comparison too.
    auto policy = [&] {
        std::optional<CookiePolicy> result;
        store->httpCookieStore().getCookiePolicy([&](CookiePolicy value) { result = value; });
        EXPECT_TRUE(runUntil([&] { return result.has_value(); }));
        return result;
    };

    wait([&](auto done) { store->httpCookieStore().setCookiePolicy(CookiePolicy::Disallow, done); });
    EXPECT_EQ(policy(), CookiePolicy::Disallow);
    // The load itself still ends under Disallow; only its cookie is refused.
    ASSERT_TRUE(load(*webView, "/set"));
    EXPECT_TRUE(allCookies(*store).empty());

    wait([&](auto done) { store->httpCookieStore().setCookiePolicy(CookiePolicy::Allow, done); });
    EXPECT_EQ(policy(), CookiePolicy::Allow);
    ASSERT_TRUE(load(*webView, "/set"));
    EXPECT_EQ(names(allCookies(*store)), std::vector<std::string> { "fromPage=1" });
}

TEST_F(WebKitGTKWebsiteDataTest, AStoreInAFolderKeepsTheEnginesCookiesForALaterRun)
{
    // Two runs are played in one process: the first store lives in the inner scope, and the second
    // opens the same folder after it is gone.
    auto folder = m_folder / "user";
    std::weak_ptr<WebsiteDataStore> firstRun;
    {
        auto store = WebsiteDataStore::dataStoreInFolder(folder);
        firstRun = store;
        auto webView = makeWebView(store);
        ASSERT_TRUE(load(*webView, "/set"));
        wait([&](auto done) {
            // One hour of life makes the app's cookie a lasting one, like the page's, so both can
            // be expected in the second run.
            store->httpCookieStore().setCookie(appCookie("app", "1", { { kHTTPCookieMaximumAge, Value(3600) } }), done);
        });
    }
    // Lets the loop finish pending work that may still hold the first store. The weak pointer then
    // proves that it is gone, so the second store must get its cookies from the folder and not
    // from a live object.
    RunLoop::main().runUntilIdle();
    ASSERT_TRUE(firstRun.expired());
    EXPECT_TRUE(std::filesystem::exists(folder / "WebKitGTK" / WebKitGTKWebsiteData::kCookiesFileName));

    // Read before any web view of this run is made.
    auto store = WebsiteDataStore::dataStoreInFolder(folder);
    EXPECT_EQ(names(allCookies(*store)), (std::vector<std::string> { "app=1", "fromPage=1" }));
    auto webView = makeWebView(store);
    ASSERT_TRUE(load(*webView, "/echo"));
    auto sent = lastSentCookies();
    // Each cookie is looked for separately, since the order within the header is not part of what
    // is tested.
    EXPECT_NE(sent.find("app=1"), std::string::npos) << sent;
    EXPECT_NE(sent.find("fromPage=1"), std::string::npos) << sent;
}

TEST_F(WebKitGTKWebsiteDataTest, TheEngineKeepsNoPasswordsInTheKeyringThatEveryUserShares)
{
    // Both kinds of store are checked, as the setting has to be off for the session in a folder
    // and for the one that keeps nothing.
    for (auto store : { WebsiteDataStore::dataStoreInFolder(m_folder / "user"), WebsiteDataStore::nonPersistentDataStore() }) {
        auto session = networkSession(store);
        EXPECT_FALSE(webkit_network_session_get_persistent_credential_storage_enabled(session.get()));
    }
}

} // namespace

#endif
