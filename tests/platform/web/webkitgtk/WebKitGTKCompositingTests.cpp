#if VU_HAS_WEBKITGTK

// The engine's compositing, which the rest of the run turns off: GDK reads GDK_DEBUG once per
// process and every test process gets "gl-disable". So the browser runs as a process of its own,
// started without it on this test's display, and its page tells a loopback server when it was
// drawn.

#include "platform/net/support/TestServers.h"
#include "support/BrowserProcess.h"
#include "support/RunUntil.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <cstdlib>
#include <string_view>

namespace {

TEST(WebKitGTKCompositingTest, TheBrowsersFirstTabDrawsItsPageWithCompositingOn)
{
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
        GTEST_SKIP() << "the browser needs a display (run under xvfb-run)";
    std::atomic<bool> drawn { false };
    vu::test::TestHTTPServer server;
    server.server().Get("/page", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(vu::test::kDrawnPage, "text/html; charset=utf-8");
    });
    server.server().Get("/drawn", [&](const httplib::Request&, httplib::Response& response) {
        drawn = true;
        response.set_content("", "text/plain");
    });
    server.start();

    vu::test::TemporaryFolder root;
    ASSERT_TRUE(vu::test::prepareReturningUsersFolder(root.path()));
    // This process's environment, less what turns GDK's GL or the engine's compositing off.
    vu::test::BrowserProcess browser({ VU_APP_EXECUTABLE, "--data-root", root.path().string(), server.url("/page") },
        vu::test::BrowserProcess::environment([](std::string_view entry) {
            return entry.starts_with("GDK_DEBUG=") || entry.starts_with("WEBKIT_DISABLE_COMPOSITING_MODE=");
        }));
    ASSERT_TRUE(browser.isStarted());
    EXPECT_TRUE(vu::test::runUntil([&] { return drawn.load() || browser.hasEnded(); }, 60));
    EXPECT_TRUE(drawn) << "the page was never drawn: " << browser.ending();

    // It also ends as it should with compositing on: a crash on the way out, or a sanitizer's
    // report of the run, is an exit status other than 0.
    browser.terminate();
    EXPECT_TRUE(vu::test::runUntil([&] { return browser.hasEnded(); }) && browser.hasExitedCleanly())
        << "the browser did not end cleanly on the termination signal: " << browser.ending();
}

} // namespace

#endif
