/*
 * Checks URL opening against a small desktop built from files in a temporary folder, then against
 * an opener the test installs itself. The fixture registers a shell script as the handler of a
 * scheme and points the XDG variables at the folder before the first lookup. Opening such a URL
 * starts the script, which passes the URL back through a named pipe, while the result arrives
 * separately through the main run loop.
 */
#include "support/TemporaryFolder.h"

#include "platform/runloop/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/URLOpener.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sys/stat.h>

namespace {

using namespace platform;

// A desktop of its own: one application, the default handler of the scheme "vutest", that
// writes the URL it was given into a pipe the test reads.
struct URLOpenerDesktop : ::testing::Test {
    // Filled in SetUpTestSuite() and emptied in TearDownTestSuite(). pipe() dereferences it, so it
    // may be called between those two.
    static inline std::optional<vu::test::TemporaryFolder> s_root;

    static std::filesystem::path pipe() { return *s_root / "opened"; }

    // Done once for the suite and not per test: the variables are read a single time, so a later
    // folder would go unnoticed.
    static void SetUpTestSuite()
    {
        s_root.emplace("vu-url-opener");
        auto script = *s_root / "recorder.sh";
        // printf '%s' adds no newline, so the bytes in the pipe equal the URL exactly.
        vu::test::writeFile(script, "#!/bin/sh\nprintf '%s' \"$1\" > " + pipe().string() + "\n");
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        // %u in Exec marks where the URL is put on the command line, and the script reads it as
        // $1.
        vu::test::writeFile(*s_root / "data/applications/vu-recorder.desktop",
            "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" + script.string()
                + " %u\nMimeType=x-scheme-handler/vutest;\n");
        vu::test::writeFile(
            *s_root / "config/mimeapps.list", "[Default Applications]\nx-scheme-handler/vutest=vu-recorder.desktop\n");
        ::mkfifo(pipe().c_str(), 0600);
        // Read once by GLib, before anything of the desktop is looked up.
        ::setenv("XDG_DATA_HOME", (*s_root / "data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (*s_root / "config").c_str(), 1);
        ::setenv("XDG_DATA_DIRS", (*s_root / "none").c_str(), 1);
        ::setenv("XDG_CONFIG_DIRS", (*s_root / "none").c_str(), 1);
    }
    static void TearDownTestSuite() { s_root.reset(); }
};

TEST_F(URLOpenerDesktop, AnswersWhetherTheDesktopHasAHandlerForTheScheme)
{
    DesktopURLOpener opener;
    EXPECT_TRUE(opener.canOpen("vutest://page?x=1"));
    EXPECT_TRUE(opener.canOpen("VUTEST:thing"));
    EXPECT_FALSE(opener.canOpen("mailto:someone@example.org")) << "no mail client on this desktop";
    EXPECT_FALSE(opener.canOpen("not a url"));
    EXPECT_FALSE(Application::shared().canOpenURL("unknownscheme:x"));
}

TEST_F(URLOpenerDesktop, HandsTheURLToTheDefaultApplicationAndReportsOnTheMainLoop)
{
    std::optional<bool> launched;
    Application::shared().openURL("vutest://hello/world", [&](bool result) { launched = result; });
    // The recorder blocks on the pipe until this end opens it; its answer is the URL it got.
    std::ifstream opened(pipe());
    // Reads until the script closes its end of the pipe.
    std::string received((std::istreambuf_iterator<char>(opened)), std::istreambuf_iterator<char>());
    EXPECT_EQ(received, "vutest://hello/world");
    while (!launched)
        RunLoop::main().waitForWork(std::chrono::seconds(1)), RunLoop::main().runUntilIdle();
    EXPECT_TRUE(*launched);

    // An optional keeps "no answer yet" apart from the answer false. With a plain bool the loop
    // below could not tell when to stop.
    std::optional<bool> refused;
    Application::shared().openURL("unknownscheme:x", [&](bool result) { refused = result; });
    while (!refused)
        RunLoop::main().waitForWork(std::chrono::seconds(1)), RunLoop::main().runUntilIdle();
    EXPECT_FALSE(*refused);
}

struct URLOpenerFake : URLOpener {
    std::vector<std::string> opened;
    bool canOpen(const std::string& url) override { return url.starts_with("mailto:"); }
    void open(const std::string& url, std::function<void(bool)> completion) override
    {
        opened.push_back(url);
        // Completes before open() returns, so the test using this fake needs no run loop.
        completion(true);
    }
};

TEST(URLOpener, AnInstalledOpenerAnswersInsteadOfTheDesktop)
{
    URLOpenerFake fake;
    // The shared application outlives this test and gets the address of a local, so it must not
    // use the fake once the test has returned.
    Application::shared().setURLOpener(&fake);
    EXPECT_TRUE(Application::shared().canOpenURL("mailto:a@b.c"));
    bool done = false;
    // The fake's canOpen() is false for https, yet the URL has to reach its open().
    Application::shared().openURL("https://example.org", [&](bool result) { done = result; });
    EXPECT_TRUE(done);
    EXPECT_EQ(fake.opened, (std::vector<std::string> { "https://example.org" }));
    Application::shared().reset();
}

} // namespace
