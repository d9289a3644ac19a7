/*
 * Builds and takes down the fixture on which the tab tests run, once for each backend that
 * tabBackends() lists. SetUp points the process-wide services (default engine, app root, storage,
 * keychain, users) at a temporary folder, then starts a loopback server with fixed pages; TearDown
 * unwinds that in an order that lets tabs and transfers end first. The load helpers start work on
 * a tab and run the loop until a condition holds or the wait gives up, so their results must be
 * checked. Server threads and the test share the request list, which a lock guards.
 */
#include "browser/tab/BrowserTabTestSupport.h"

#include "ui/shell/TabServices.h"
#include "platform/net/NetworkThread.h"
#include "platform/net/support/TestServers.h"
#include "platform/runloop/RunLoop.h"
#include "platform/web/headless/HeadlessWebEngine.h"
#include "platform/web/headless/HeadlessWebViewBackend.h"
#include "support/RunUntil.h"

#if VU_HAS_WEBKITGTK
#include "platform/web/webkitgtk/WebKitGTKWebEngine.h"
#endif

#include <httplib.h>

namespace vu::test {

std::vector<TabBackend> tabBackends()
{
    // Makers rather than engines: the list is built when the tests are registered, while an engine
    // comes into being in SetUp, a new one for each test.
    std::vector<TabBackend> backends { { "headless", [] { return std::make_shared<platform::HeadlessWebEngine>(); } } };
#if VU_HAS_WEBKITGTK
    backends.push_back({ "webkitgtk",
        []() -> std::shared_ptr<platform::WebEngine> { return platform::WebKitGTKWebEngine::create(); } });
#endif
    return backends;
}

// The engine comes first because a null one skips the test before shared state is touched. The app
// root and the stores are set before the user is made, so that the user is built on this test's
// folders.
void BrowserTabTest::SetUp()
{
    m_engine = GetParam().makeEngine();
    // GTEST_SKIP returns from SetUp and the test body does not run, but TearDown still does, with
    // no server and no user.
    if (!m_engine)
        GTEST_SKIP() << "WebKitGTK needs a display (run under xvfb-run)";
    platform::WebEngine::setDefaultEngine(m_engine);
    platform::AppContainer::setRoot(m_root.path());
    std::filesystem::create_directories(m_root / "tmp");
    StorageManager::resetShared(
        { .documents = m_root / "Documents", .caches = m_root / "Caches", .temporary = m_root / "tmp" });
    platform::Keychain::setStandardFolder(m_root / "Keychain");
    platform::WebsiteDataStore::setStoresFolder(test::engineStoresFolder());
    UserManager::resetShared();
    LoadingStores::shared().reset();
    m_user = std::make_unique<User>(User::makeIdentifier(), true, UserType::custom, "Ann");
    m_controller = std::make_shared<FakeTabController>();

    // The cast gives null for another engine, so m_scripts stays empty there and m_scriptAnswer is
    // not asked.
    if (auto headless = std::dynamic_pointer_cast<platform::HeadlessWebEngine>(m_engine)) {
        headless->setScriptResponder(
            [this](platform::WebView&, const platform::HeadlessWebViewBackend::JavaScriptRequest& request)
                -> platform::Expected<platform::Value> {
                // Recorded before the answer is chosen, so a script that gets an error is listed
                // too.
                m_scripts.push_back(request.source);
                if (m_scriptAnswer)
                    return m_scriptAnswer(request.source);
                return platform::unexpectedError("test", 1, "no answer");
            });
    }

    m_server = std::make_unique<TestHTTPServer>();
    auto& server = m_server->server();
    // Noted as it arrives: the logger would note it only after the answer had reached the tab.
    m_server->noteEachRequest([this](const httplib::Request& request) {
        // Runs on a server thread while the test may be reading the list through requests().
        std::lock_guard lock(m_requestsLock);
        m_requests.push_back(request.method + " " + request.path);
    });
    auto page = [](std::string title) {
        // The title is captured by value: the handler outlives both this call and its argument.
        return [title](const httplib::Request&, httplib::Response& response) {
            response.set_content(
                "<html><head><title>" + title + "</title></head><body>Hello</body></html>", "text/html");
        };
    };
    server.Get("/page", page("Page"));
    server.Get("/second", page("Second"));
    server.Get("/feed.xml", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>News</title>"
                             "<item><title>First</title><link>https://example.org/1</link></item></channel></rss>",
            "application/rss+xml");
    });
    server.Get("/notfeed", page("Not a feed"));
    server.Get("/untitled", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("<html><body>No title</body></html>", "text/html");
    });
    server.Get("/large", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("<html><head><title>Large</title></head><body style='margin:0'>"
                             "<div style='width:3000px;height:3000px'></div></body></html>",
            "text/html");
    });
    server.Get("/long", [](const httplib::Request&, httplib::Response& response) {
        // A title of 100 characters, for tests of long titles.
        response.set_content("<title>" + std::string(100, 'x') + "</title>", "text/html");
    });
    // Sets a cookie and answers the cookies it was sent.
    server.Get("/set", [](const httplib::Request& request, httplib::Response& response) {
        response.set_header("Set-Cookie", "token=secret; Path=/");
        // Without a Cookie header this is an empty body, which tells a test that no cookie was
        // sent.
        response.set_content(request.get_header_value("Cookie"), "text/plain");
    });
    // The routes are all added here: the server's threads read them without a lock once it runs.
    m_server->start();
}

// Also runs after a skipped SetUp, so the steps have to cope with a null server, a null user and
// an empty tab list.
void BrowserTabTest::TearDown()
{
    // A test's answer may name the test's own locals, gone once a failed assertion ended it; the
    // pages the tabs leave get none.
    m_scriptAnswer = nullptr;
    // Torn down explicitly, since a test may still hold a pointer that keeps a tab alive after
    // m_tabs is cleared. A tab the test has already torn down gets a second call.
    for (auto& tab : m_tabs)
        tab->tearDown();
    m_tabs.clear();
    // Lets work queued by the teardown run while the user and the server still exist.
    platform::RunLoop::main().runUntilIdle();
    // A test that answers the tab services itself and ends early (a skip, a failed assertion)
    // must not leave the next test a pointer to its gone answer.
    TabServices::setCurrent(nullptr);
    // The handlers read the fixture's server (its port) until they have returned.
    if (m_server)
        m_server->stop();
    m_server.reset();
    LoadingStores::shared().reset();
    m_user.reset();
    UserManager::resetShared();
    platform::WebEngine::setDefaultEngine(nullptr);
    platform::AppContainer::setRoot({});
    if (m_clock) {
        // Runs the loop until no transfer is active; destroying the clock sooner would take it
        // from under a transfer still being timed.
        EXPECT_TRUE(runUntil([] { return platform::NetworkThread::shared().activeTransferCount() == 0; }));
        m_clock.reset();
    }
}

// Made on first use, so tests that don't call this keep the ordinary clock; later calls return the
// same one.
platform::ManualClock& BrowserTabTest::manualClock()
{
    if (!m_clock)
        m_clock.emplace();
    return *m_clock;
}

// The fixture keeps a reference too, so the tab lives until TearDown even if the test drops its
// own. Without a user the tab is given null.
std::shared_ptr<BrowserTabView> BrowserTabTest::makeTab(BrowserTabView::Options options, bool withUser)
{
    auto tab = BrowserTabView::create(withUser ? m_user.get() : nullptr, m_controller, std::move(options));
    tab->setFrame({ 0, 0, 800, 600 });
    m_tabs.push_back(tab);
    return tab;
}

std::string BrowserTabTest::url(const std::string& path) const { return m_server->url(path); }

// The path must give a valid URL, as the result is dereferenced unchecked.
WebURL BrowserTabTest::webURL(const std::string& path) const { return *WebURL::create(url(path)); }

Settings& BrowserTabTest::settings() { return m_user->settings(); }

std::vector<std::string> BrowserTabTest::requests()
{
    // The copy is made under the lock, so the caller can go through it while new requests arrive.
    std::lock_guard lock(m_requestsLock);
    return m_requests;
}

std::vector<std::string> BrowserTabTest::pageRequests()
{
    auto pages = requests();
    // Filters the copy: "GET /page", "GET /favicon.ico" becomes "GET /page", and m_requests keeps
    // both.
    std::erase_if(pages, [](const std::string& request) { return request.ends_with("/favicon.ico"); });
    return pages;
}

platform::Expected<platform::Value> BrowserTabTest::evaluate(BrowserTabView& tab, const std::string& script)
{
    // Shared with the answer, which may come after a failed wait has given up on it.
    auto result = std::make_shared<std::optional<platform::Expected<platform::Value>>>();
    tab.evaluateJavaScript(script, std::nullopt, platform::ContentWorld::page(),
        [result](platform::Expected<platform::Value> value) { *result = std::move(value); });
    if (!runUntil([&] { return result->has_value(); }))
        return platform::unexpectedError("test", 2, "no result");
    // The first star reaches the optional, the second the Expected inside it, which may itself
    // hold the script's error.
    return std::move(**result);
}

// The view is fetched anew on each pass because it may be null or replaced. Title and idle state
// are both required, as a title can be there before the load ends.
bool BrowserTabTest::waitForTitle(BrowserTabView& tab, const std::string& title)
{
    return runUntil([&] {
        auto* webView = tab.webView();
        return webView && !webView->isLoading() && webView->title() == title;
    });
}

// Holds at once if the view is not loading, so the load to wait for must already have begun.
bool BrowserTabTest::waitUntilIdle(BrowserTabView& tab)
{
    return runUntil([&] { return tab.webView() && !tab.webView()->isLoading(); });
}

bool BrowserTabTest::loadLargePage(BrowserTabView& tab)
{
    if (!loadAndWait(tab, "/large", "Large"))
        return false;
    auto& scroll = tab.webView()->scrollView();
    // The headless engine lays nothing out: the size a real engine reports for the page.
    if (isHeadless())
        scroll.setContentSize({ 3000, 3000 });
    // Compared with >= because an engine may report more than the 3000 the page's box takes.
    return runUntil([&] { return scroll.contentSize().width >= 3000 && scroll.contentSize().height >= 3000; });
}

bool BrowserTabTest::loadAndWait(BrowserTabView& tab, const std::string& path, const std::string& title)
{
    tab.load(webURL(path));
    return waitForTitle(tab, title);
}

} // namespace vu::test
