// The browser as a process of its own, ended by the termination signal while a tab's own request
// (its page's icon, which the tab fetches itself, not the engine) is still unanswered: the tab goes
// with its window at the process's end and stops that request on the way out.

#ifdef VU_APP_EXECUTABLE

#include "platform/net/support/TestServers.h"
#include "support/BrowserProcess.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>

namespace vu::test {

namespace {

    // The drawn page with an icon of its own, which the server holds without answering.
    constexpr const char* kPageWithHeldIcon = R"(<!doctype html><title>Icon</title><link rel="icon" href="/icon">
<body><script>
addEventListener("load", () => requestAnimationFrame(() => requestAnimationFrame(() => fetch("/drawn"))));
</script>)";

    // Requests held by the server until released (at the latest when the test ends, before the
    // server stops, which waits for its handlers).
    class HeldRequests {
    public:
        ~HeldRequests() { release(); }

        void hold()
        {
            std::unique_lock lock(m_mutex);
            ++m_count;
            m_changed.wait(lock, [this] { return m_isReleased; });
        }
        void release()
        {
            {
                std::lock_guard lock(m_mutex);
                m_isReleased = true;
            }
            m_changed.notify_all();
        }
        int count()
        {
            std::lock_guard lock(m_mutex);
            return m_count;
        }

    private:
        std::mutex m_mutex;
        std::condition_variable m_changed;
        int m_count { 0 };
        bool m_isReleased { false };
    };

} // namespace

TEST(BrowserQuitTest, TheSignalEndsTheBrowserCleanlyWhileATabsOwnRequestIsUnanswered)
{
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
        GTEST_SKIP() << "the browser needs a display (run under xvfb-run)";
    std::atomic<bool> drawn { false };
    TestHTTPServer server;
    HeldRequests icons;
    server.server().Get("/page", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(kPageWithHeldIcon, "text/html; charset=utf-8");
    });
    server.server().Get("/drawn", [&](const httplib::Request&, httplib::Response& response) {
        drawn = true;
        response.set_content("", "text/plain");
    });
    server.server().Get("/icon", [&](const httplib::Request&, httplib::Response& response) {
        icons.hold();
        response.status = 404;
    });
    server.start();

    TemporaryFolder root;
    ASSERT_TRUE(prepareReturningUsersFolder(root.path()));
    BrowserProcess browser({ VU_APP_EXECUTABLE, "--data-root", root.path().string(), server.url("/page") });
    ASSERT_TRUE(browser.isStarted());
    ASSERT_TRUE(runUntil([&] { return (drawn.load() && icons.count() > 0) || browser.hasEnded(); }));
    ASSERT_TRUE(drawn) << "the page was never drawn: " << browser.ending();
    ASSERT_GT(icons.count(), 0) << "the tab never asked for the page's icon";

    browser.terminate();
    EXPECT_TRUE(runUntil([&] { return browser.hasEnded(); }) && browser.hasExitedCleanly())
        << "the browser did not end cleanly on the termination signal: " << browser.ending();
}

} // namespace vu::test

#endif
