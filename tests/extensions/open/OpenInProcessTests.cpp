// viduv-open as the desktop starts it: what it hands to the app instance of its data root over a
// private session bus, its exit status, and its desktop entry.

#if defined(VU_OPEN_EXECUTABLE) && defined(VU_HANDOVER_APP_EXECUTABLE)

#include "extensions/helpers/HandOverApp.h"
#include "support/PrivateSessionBus.h"

#include <fstream>
#include <gtest/gtest.h>

namespace vu::test {
namespace {

class OpenInProcessTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_bus = startPrivateSessionBus(); }
    static void TearDownTestSuite()
    {
        g_test_dbus_down(s_bus);
        g_object_unref(s_bus);
    }

    ProcessRun open(std::vector<std::string> arguments) const
    {
        // "--app" names no program: these runs must never start an app of their own.
        std::vector<std::string> all { VU_OPEN_EXECUTABLE, "--data-root", m_root.path().string(), "--app", "/nonexistent" };
        all.insert(all.end(), arguments.begin(), arguments.end());
        return runProcess(all);
    }

    TemporaryFolder m_root;
    static inline GTestDBus* s_bus { nullptr };
};

TEST_F(OpenInProcessTest, HandsTheFirstItemsAddressToTheRunningAppAndEnds)
{
    HandOverApp app(m_root.path());
    ASSERT_TRUE(app.isReady()) << "the app instance did not start";
    auto shortcut = m_root / "Example.url";
    std::ofstream(shortcut) << "[InternetShortcut]\r\nURL=https://shortcut.example/a b\r\n";
    std::ofstream(m_root / "broken.url") << "[Other]\nURL=https://nowhere/\n";

    struct Case {
        std::vector<std::string> arguments;
        std::string expected;
    };
    const Case cases[] {
        { { "https://host/path?q=1", "--text", "later text" }, "open vureduvarazs://host/path?q=1" },
        { { "--text", "two words" }, "open x-vureduvaraz://x-callback-url/search?term=two%20words" },
        // As the desktop passes a file: its URL; the shortcut's own address is rewritten.
        { { "file://" + shortcut.string() }, "open vureduvarazs://shortcut.example/a%20b" },
        // A shortcut without an address is no item; the next argument is used.
        { { (m_root / "broken.url").string(), "ftp://host/file" }, "open x-vureduvaraz://x-callback-url/open?url=ftp://host/file" },
    };
    std::string expected;
    for (auto& test : cases) {
        auto run = open(test.arguments);
        EXPECT_EQ(run.status, 0) << run.errors;
        expected += test.expected + "\n";
        EXPECT_TRUE(app.waitForRecord(expected)) << app.record();
    }
}

TEST_F(OpenInProcessTest, EndsAtOnceWithStatusOneWhenNothingUsableCame)
{
    for (auto arguments : { std::vector<std::string> {}, std::vector<std::string> { (m_root / "missing.html").string() } }) {
        auto run = open(arguments);
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.errors.find("nothing to open"), std::string::npos) << run.errors;
    }
    EXPECT_EQ(open({ "--bogus" }).status, 2);
}

TEST_F(OpenInProcessTest, FailsWhenNoAppRunsAndNoneCanBeStarted)
{
    auto run = open({ "https://host/" });
    EXPECT_EQ(run.status, 1);
    EXPECT_FALSE(run.errors.empty());
}

TEST(OpenInDesktopEntry, IsValidAndOffersTheExtensionForLinks)
{
    auto result = runProcess({ "desktop-file-validate", VU_OPEN_DESKTOP_ENTRY });
    if (result.status == -1)
        GTEST_SKIP() << "desktop-file-validate is missing (desktop-file-utils)";
    EXPECT_EQ(result.status, 0) << result.output << result.errors;
    auto entry = readFile(VU_OPEN_DESKTOP_ENTRY);
    EXPECT_NE(entry.find("\nExec=viduv-open %U\n"), std::string::npos);
    EXPECT_NE(entry.find("\nMimeType=x-scheme-handler/http;x-scheme-handler/https;application/x-mswinurl;\n"), std::string::npos);
}

} // namespace
} // namespace vu::test

#endif
