/*
 * Runs scripts inside an iframe served from a second port and checks what comes back from the
 * page's world, the app's world and the backend's own. The fixture describes the iframe by its
 * address in m_frame, and run() hands that to the view and turns the callback into a returned
 * value. Both servers must be up before the page loads, and setup then polls until the iframe
 * itself answers. The last test needs no engine: it checks how the module's folder is found from a
 * program's path.
 */
#if VU_HAS_WEBKITGTK

// Scripts run in one frame of a page (the engine's own interface reaches only the main frame):
// the backend's web-process module finds the frame and the world.

#include "platform/net/support/TestServers.h"
#include "platform/web/UserContentController.h"
#include "platform/web/UserScript.h"
#include "platform/web/WebKitError.h"
#include "platform/web/WebView.h"
#include "platform/web/webkitgtk/WebKitGTKBackendWorld.h"
#include "platform/web/webkitgtk/WebKitGTKFrameScripts.h"
#include "platform/web/webkitgtk/support/WebKitGTKTest.h"
#include "platform/web/webkitgtk/webprocess/WebProcessProtocol.h"
#include "support/RunUntil.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>
#include <httplib.h>

using namespace platform;
using vu::test::runUntil;

namespace {

class WebKitGTKFrameScriptTest : public vu::test::WebKitGTKTest {
protected:
    void setUpWithEngine() override
    {
        // The frame comes from another port: another origin, out of the page's reach.
        m_frameServer.server().Get("/frame", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("<title>Inner</title><button id='b' onclick='document.title=\"clicked\"'>b</button>", "text/html");
        });
        // Started before the page is served, since the page's handler writes this server's
        // address, port included, into the iframe tag.
        m_frameServer.start();
        m_pageServer.server().Get("/page", [this](const httplib::Request&, httplib::Response& response) {
            response.set_content("<title>Outer</title><iframe src='" + m_frameServer.url("/frame") + "'></iframe>", "text/html");
        });
        m_pageServer.start();
        auto userContent = std::make_shared<UserContentController>();
        // The false argument lets the script into sub-frames too. The function is defined in the
        // app's world alone, which the tests use to tell the worlds apart.
        userContent->addUserScript(UserScript("function whereAmI() { return location.port + ':' + document.title; }",
            UserScriptInjectionTime::AtDocumentEnd, false, ContentWorld::defaultClient()));
        m_webView = makeWebView(userContent);
        loadURL(*m_webView, m_pageServer.url("/page"), "Outer");
        // Describes the iframe by hand: not the main frame, and loaded from this address.
        m_frame = FrameInfo { false, URLRequest(*URL::create(m_frameServer.url("/frame"))), {}, std::nullopt };
        // The outer title says nothing about the iframe. While the frame cannot be reached or is
        // still loading, the answer differs from "complete" and the wait goes on.
        ASSERT_TRUE(runUntil([&] { return run("document.readyState", ContentWorld::page()) == Expected<Value>(Value("complete")); }));
    }

    // Waits for the answer and returns it. A frame left out means the iframe, not the main frame
    // as one might expect. When no answer comes, an empty Error is returned, so the caller sees a
    // failed result instead of reading an empty optional.
    Expected<Value> run(std::string script, ContentWorld world, std::optional<FrameInfo> frame = std::nullopt)
    {
        std::optional<Expected<Value>> result;
        m_webView->evaluateJavaScript(std::move(script), frame ? frame : m_frame, world, [&](Expected<Value> value) { result = value; });
        runUntil([&] { return result.has_value(); });
        return result.value_or(std::unexpected(Error {}));
    }

    vu::test::TestHTTPServer m_pageServer;
    vu::test::TestHTTPServer m_frameServer;
    // Only a placeholder; setup replaces it once the frame server's port is known.
    FrameInfo m_frame { FrameInfo::mainFrame(*URL::create("about:blank")) };
};

TEST_F(WebKitGTKFrameScriptTest, RunsInTheCrossOriginFrameInEachWorld)
{
    // The port tells the frames apart: with port 40001, whereAmI() must answer "40001:Inner",
    // while in the main frame it would give the page server's port and "Outer".
    auto framePort = std::to_string(m_frameServer.port());
    // The app's own world sees the app's scripts inside the frame.
    EXPECT_EQ(run("whereAmI()", ContentWorld::defaultClient()), Expected<Value>(Value(framePort + ":Inner")));
    // The page's world of the frame acts on its elements; a click there is the frame's.
    EXPECT_EQ(run("document.getElementById('b').click(); document.title", ContentWorld::page()),
        Expected<Value>(Value("clicked")));
    // The same frame in another world: the page's scripts do not see the app's function.
    EXPECT_EQ(run("typeof whereAmI", ContentWorld::page()), Expected<Value>(Value("undefined")));
    // The backend's world of the frame is the one its own scripts run in.
    EXPECT_EQ(run("typeof globalThis.vuDragEnabled + ',' + typeof window.webkit.messageHandlers.vuFramePlacement",
                  ContentWorld::world(kBackendWorldName)),
        Expected<Value>(Value("boolean,object")));
    // The main frame stays the main frame's.
    EXPECT_EQ(evaluate(*m_webView, "document.title"), Expected<Value>(Value("Outer")));
    // Structured results arrive as values.
    EXPECT_EQ(run("({ a: [1, 'x'], b: null })", ContentWorld::defaultClient()),
        Expected<Value>(Value(Dictionary { { "a", Value(Array { Value(1), Value("x") }) }, { "b", Value() } })));
}

TEST_F(WebKitGTKFrameScriptTest, AnswersErrorsAndAsyncResults)
{
    auto thrown = run("throw new Error('no')", ContentWorld::defaultClient());
    ASSERT_FALSE(thrown);
    EXPECT_TRUE(isWebViewError(thrown.error(), WebViewErrorCode::JavaScriptExceptionOccurred));
    // This script runs without throwing, but a function has no form as a Value, so the error code
    // differs from that of a throw.
    auto function = run("(function () {})", ContentWorld::defaultClient());
    ASSERT_FALSE(function);
    EXPECT_TRUE(isWebViewError(function.error(), WebViewErrorCode::JavaScriptResultTypeIsUnsupported));

    FrameInfo gone = m_frame;
    // The right server with a path the page's frame was not loaded from: the answer must be an
    // error, not a run in some other frame.
    gone.request = URLRequest(*URL::create(m_frameServer.url("/elsewhere")));
    EXPECT_FALSE(run("1", ContentWorld::defaultClient(), gone));

    std::optional<Expected<Value>> result;
    // The dictionary's keys become variables of the script. Joining "x" and 2 gives "x2", and the
    // port after it shows that the body ran in the iframe.
    m_webView->callAsyncJavaScript("return await Promise.resolve(a + b + location.port)",
        Dictionary { { "a", Value("x") }, { "b", Value(2) } }, m_frame, ContentWorld::defaultClient(),
        [&](Expected<Value> value) { result = value; });
    ASSERT_TRUE(runUntil([&] { return result.has_value(); }));
    EXPECT_EQ(*result, Expected<Value>(Value("x2" + std::to_string(m_frameServer.port()))));
}

TEST(WebProcessModuleFolder, FoundBesideTheBuildOrInstalledPrograms)
{
    vu::test::TemporaryFolder root;
    // The program file is not created in this test; the lookup works from its path. With no module
    // under the root yet, nothing is found.
    EXPECT_FALSE(findWebProcessModuleFolder(root / "build/tests/test_x"));
    vu::test::writeFile(root / "build/web-process" / kWebProcessModuleName, "x");
    EXPECT_EQ(findWebProcessModuleFolder(root / "build/tests/test_x"), root / "build/web-process");
    vu::test::writeFile(root / "usr/lib/vureduvaraz/web-process" / kWebProcessModuleName, "x");
    // The build folder's module is still there, so the answer depends on where the program lies:
    // bin leads to the lib folder beside it.
    EXPECT_EQ(findWebProcessModuleFolder(root / "usr/bin/vureduvaraz"), root / "usr/lib/vureduvaraz/web-process");
}

} // namespace

#endif
