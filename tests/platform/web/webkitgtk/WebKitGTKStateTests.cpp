/*
 * Checks that a view's history survives being saved and restored into another view, and that
 * scripts and message handlers changed on a live view take effect. Pages come from a local server
 * that counts requests. The views of a test share one load counter, so each step starts a load
 * inside waitForFinish() and goes on when the count has risen. Script changes are checked after a
 * new load, while an added handler is used on the page already open.
 */
#if VU_HAS_WEBKITGTK

// Session state restored into the engine's own history, and user content changed after the
// view was made, with the real engine.

#include "platform/net/support/TestServers.h"
#include "platform/web/ScriptMessage.h"
#include "platform/web/ScriptMessageHandler.h"
#include "platform/web/UserContentController.h"
#include "platform/web/UserScript.h"
#include "platform/web/WebView.h"
#include "platform/web/webkitgtk/support/LoadEndCounter.h"
#include "platform/web/webkitgtk/support/WebKitGTKTest.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <string>
#include <vector>

using namespace platform;
using vu::test::LoadEndCounter;
using vu::test::runUntil;
using vu::test::TestHTTPServer;

namespace {

class BodyRecordingMessageHandler : public ScriptMessageHandler {
public:
    // Bodies in order of arrival, for whichever handler names the object is registered under.
    std::vector<Value> bodies;
    void didReceiveScriptMessage(UserContentController&, const ScriptMessage& message) override
    {
        bodies.push_back(message.body);
    }
};

class WebKitGTKStateTest : public vu::test::WebKitGTKTest {
protected:
    void setUpWithEngine() override
    {
        for (const char* name : { "one", "two", "three" }) {
            // The handler copies name as a pointer to a string literal, so it stays valid after
            // the loop. It also writes to the fixture through this, which is why the server must
            // stop first.
            m_server.server().Get(
                std::string("/") + name, [this, name](const httplib::Request&, httplib::Response& response) {
                    ++m_requests;
                    response.set_content(std::string("<title>") + name + "</title><p>" + name, "text/html");
                });
        }
        m_server.start();
    }

    // Views whose finished loads the fixture counts.
    std::shared_ptr<WebView> makeWebView(
        std::shared_ptr<UserContentController> userContent = std::make_shared<UserContentController>())
    {
        // The qualified call is needed: this function hides the base's makeWebView, and the plain
        // name would call itself.
        auto webView = WebKitGTKTest::makeWebView(std::move(userContent));
        // One counter serves the views of a test, so a finish does not say which view it came
        // from. Run one load at a time.
        webView->setNavigationDelegate(m_delegate);
        return webView;
    }

    // Waits for the next load to finish; false when it does not.
    bool waitForFinish(const std::function<void()>& startLoad)
    {
        // Read before the load starts, so a finish that arrives while startLoad() is still running
        // counts too.
        auto finished = m_delegate->finished;
        startLoad();
        return runUntil([&] { return m_delegate->finished > finished; });
    }

    std::string url(const char* path) const { return m_server.url(path); }

    std::shared_ptr<LoadEndCounter> m_delegate { std::make_shared<LoadEndCounter>() };
    // Raised on the server's threads while the test's thread reads it, hence atomic.
    std::atomic<int> m_requests { 0 };
    // Last, so it stops before what its handler writes goes.
    TestHTTPServer m_server;
};

TEST_F(WebKitGTKStateTest, ARestoredViewGoesBackAndForwardThroughTheRestoredItems)
{
    auto original = makeWebView();
    for (const char* path : { "/one", "/two", "/three" })
        ASSERT_TRUE(waitForFinish([&] { original->loadRequest(URLRequest(URL::create(url(path)).value())); }));
    // Three loads and one step back leave /two current, with /one behind it and /three ahead, so
    // the saved state has an item on each side.
    ASSERT_TRUE(waitForFinish([&] { original->goBack(); }));
    auto state = original->interactionState();
    ASSERT_TRUE(state);

    auto restored = makeWebView();
    // Setting the state itself starts the load of the current item; no loadRequest follows.
    ASSERT_TRUE(waitForFinish([&] { restored->setInteractionState(*state); }));
    EXPECT_EQ(restored->url()->absoluteString(), url("/two"));
    // The list comes from the engine at the commit: it holds every restored item.
    ASSERT_TRUE(restored->backForwardList().backItem());
    EXPECT_EQ(restored->backForwardList().backItem()->url().absoluteString(), url("/one"));
    EXPECT_EQ(restored->backForwardList().backItem()->title(), "one");
    ASSERT_TRUE(restored->backForwardList().forwardItem());
    EXPECT_EQ(restored->backForwardList().forwardItem()->url().absoluteString(), url("/three"));

    // The restored view has not shown /one before, so going back must fetch it from the server,
    // and exactly once.
    auto requests = m_requests.load();
    ASSERT_TRUE(waitForFinish([&] { EXPECT_TRUE(restored->goBack()); }));
    EXPECT_EQ(restored->url()->absoluteString(), url("/one"));
    EXPECT_EQ(evaluate(*restored, "document.body.textContent"), Value("one"));
    EXPECT_EQ(m_requests.load(), requests + 1);
    EXPECT_FALSE(restored->canGoBack());

    // The index counts from the current item: at /one, 1 is /two and 2 is /three. The jump
    // therefore skips a page and ends at the last item.
    ASSERT_TRUE(waitForFinish(
        [&] { EXPECT_TRUE(restored->goToBackForwardListItem(*restored->backForwardList().itemAtIndex(2))); }));
    EXPECT_EQ(restored->url()->absoluteString(), url("/three"));
    EXPECT_FALSE(restored->canGoForward());
}

TEST_F(WebKitGTKStateTest, UserScriptsAddedOrRemovedAfterCreationApplyFromTheNextLoad)
{
    auto userContent = std::make_shared<UserContentController>();
    auto webView = makeWebView(userContent);
    auto pageURL = URL::create(url("/one")).value();
    ASSERT_TRUE(waitForFinish([&] { webView->loadRequest(URLRequest(pageURL)); }));

    // The start script creates the mark and the end script appends to it, so "ab" shows both the
    // order and a single run of each. A start script run twice would give "aab".
    userContent->addUserScript(
        UserScript("window.marks = (window.marks || '') + 'a';", UserScriptInjectionTime::AtDocumentStart, true));
    userContent->addUserScript(UserScript("window.marks += 'b';", UserScriptInjectionTime::AtDocumentEnd, true));
    ASSERT_TRUE(waitForFinish([&] { webView->loadRequest(URLRequest(pageURL)); }));
    EXPECT_EQ(evaluate(*webView, "window.marks"), Value("ab"));

    userContent->removeAllUserScripts();
    // Assigns instead of appending, because the script that set up the mark at document start has
    // been removed.
    userContent->addUserScript(UserScript("window.marks = 'c';", UserScriptInjectionTime::AtDocumentEnd, true));
    ASSERT_TRUE(waitForFinish([&] { webView->loadRequest(URLRequest(pageURL)); }));
    EXPECT_EQ(evaluate(*webView, "window.marks"), Value("c"));
}

TEST_F(WebKitGTKStateTest, HandlersAddedAfterCreationReceiveAndRemovedOnesAreGoneFromThePage)
{
    auto userContent = std::make_shared<UserContentController>();
    auto webView = makeWebView(userContent);
    auto pageURL = URL::create(url("/one")).value();
    ASSERT_TRUE(waitForFinish([&] { webView->loadRequest(URLRequest(pageURL)); }));

    auto handler = std::make_shared<BodyRecordingMessageHandler>();
    ASSERT_TRUE(userContent->addScriptMessageHandler(handler, ContentWorld::page(), "report"));
    ASSERT_TRUE(userContent->addScriptMessageHandler(handler, ContentWorld::page(), "other"));
    // No reload comes before this, so the handler must reach the page already open. The closing 0
    // gives the script a plain number as its result.
    ASSERT_TRUE(evaluate(*webView, "window.webkit.messageHandlers.report.postMessage('first'); 0"));
    // The message travels apart from the script's result, so it needs a wait of its own.
    ASSERT_TRUE(runUntil([&] { return !handler->bodies.empty(); }));
    EXPECT_EQ(handler->bodies, std::vector<Value> { Value("first") });

    userContent->removeScriptMessageHandler("report", ContentWorld::page());
    ASSERT_TRUE(waitForFinish([&] { webView->loadRequest(URLRequest(pageURL)); }));
    // The page was loaded anew after the removal. The second handler stays registered, so its
    // presence shows that only the named one went.
    EXPECT_EQ(evaluate(*webView, "typeof window.webkit.messageHandlers.report"), Value("undefined"));
    EXPECT_EQ(evaluate(*webView, "typeof window.webkit.messageHandlers.other"), Value("object"));
}

} // namespace

#endif
