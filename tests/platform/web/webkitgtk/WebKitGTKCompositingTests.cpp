#if VU_HAS_WEBKITGTK

// The engine's compositing, which the rest of the run turns off: GDK reads GDK_DEBUG once per
// process and every test process gets "gl-disable". So the browser runs as a process of its own,
// started without it on this test's display, and its page tells a loopback server when it was
// drawn.

#include "platform/net/support/TestServers.h"
#include "support/ChildProcess.h"
#include "support/RunUntil.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace {

// Two animation frames after the load: the first drawn frame has been presented by then. A page
// that is never presented gets none.
constexpr const char* kPage = R"(<!doctype html><title>Drawn</title><body style="background: #c02020">
<script>
addEventListener("load", () => requestAnimationFrame(() => requestAnimationFrame(() => fetch("/drawn"))));
</script>)";

// The browser as a person starts it, in a process group of its own (its engine's processes join
// it), ended with the group when the test ends.
class BrowserProcess {
public:
    BrowserProcess(const std::filesystem::path& dataRoot, const std::string& url)
    {
        // This process's environment, less what turns GDK's GL or the engine's compositing off.
        std::vector<std::string> environment;
        for (char** entry = environ; *entry; ++entry) {
            std::string_view text(*entry);
            if (!text.starts_with("GDK_DEBUG=") && !text.starts_with("WEBKIT_DISABLE_COMPOSITING_MODE="))
                environment.emplace_back(text);
        }
        std::vector<std::string> arguments { VU_APP_EXECUTABLE, "--data-root", dataRoot.string(), url };
        auto argv = vu::test::nullTerminated(arguments);
        auto envp = vu::test::nullTerminated(environment);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
        if (posix_spawn(&m_pid, VU_APP_EXECUTABLE, nullptr, &attributes, argv.data(), envp.data()) != 0)
            m_pid = 0;
        posix_spawnattr_destroy(&attributes);
    }

    ~BrowserProcess()
    {
        if (m_pid <= 0)
            return;
        kill(-m_pid, SIGTERM);
        int status = 0;
        if (!vu::test::runUntil([&] { return waitpid(m_pid, &status, WNOHANG) == m_pid; }, 10)) {
            kill(-m_pid, SIGKILL);
            waitpid(m_pid, &status, 0);
        }
        // What is left of the group (the engine's processes).
        kill(-m_pid, SIGKILL);
    }

    BrowserProcess(const BrowserProcess&) = delete;
    BrowserProcess& operator=(const BrowserProcess&) = delete;

    bool isStarted() const { return m_pid > 0; }
    bool hasEnded()
    {
        int status = 0;
        return waitpid(m_pid, &status, WNOHANG) == m_pid && (m_pid = 0, true);
    }

private:
    pid_t m_pid { 0 };
};

TEST(WebKitGTKCompositingTest, TheBrowsersFirstTabDrawsItsPageWithCompositingOn)
{
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
        GTEST_SKIP() << "the browser needs a display (run under xvfb-run)";
    std::atomic<bool> drawn { false };
    vu::test::TestHTTPServer server;
    server.server().Get("/page", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(kPage, "text/html; charset=utf-8");
    });
    server.server().Get("/drawn", [&](const httplib::Request&, httplib::Response& response) {
        drawn = true;
        response.set_content("", "text/plain");
    });
    server.start();

    // A returning user's data folder: no news sheet covers the page.
    vu::test::TemporaryFolder root;
    ASSERT_TRUE(vu::test::writeFile(root.path() / "Library/Preferences/org.vureduvaraz.VuredUvaraz.plist",
        R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict><key>knownAppVersion</key><integer>6</integer></dict></plist>
)"));
    BrowserProcess browser(root.path(), server.url("/page"));
    ASSERT_TRUE(browser.isStarted());
    EXPECT_TRUE(vu::test::runUntil([&] { return drawn.load() || browser.hasEnded(); }, 60));
    EXPECT_TRUE(drawn) << "the page was never drawn";
}

} // namespace

#endif
