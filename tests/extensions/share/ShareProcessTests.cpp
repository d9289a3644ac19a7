// viduv-share as the desktop starts it: the hand-over it leaves in the app group, the running app
// it asks to take it (an app instance of the app's own routing on a private session bus), and
// the app it must not start; and its desktop entry.

#if defined(VU_SHARE_EXECUTABLE) && defined(VU_HANDOVER_APP_EXECUTABLE)

#include "extensions/helpers/HandOverApp.h"
#include "extensions/share/ShareViewController.h"
#include "platform/foundation/AppContainer.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/gtk/GTKApplication.h"
#include "support/PrivateSessionBus.h"

#include <gtest/gtest.h>

namespace vu::test {
namespace {

using share::ShareViewController;

// The same temporary folder is the container root of this process and the --data-root of the
// child, so suite() reads the very defaults the sheet wrote. The bus is shared by the whole suite,
// while the folder is new for each test, so no hand-over leaks from one test into the next.
class ShareProcessTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_bus = startPrivateSessionBus(); }
    static void TearDownTestSuite()
    {
        // The bus is stopped while the object is still held; the reference is given up last.
        g_test_dbus_down(s_bus);
        g_object_unref(s_bus);
    }
    ShareProcessTest() { platform::AppContainer::setRoot(m_root.path()); }
    // The body runs before m_root is destroyed, so the container stops pointing at the folder
    // before the folder's owner goes.
    ~ShareProcessTest() override { platform::AppContainer::setRoot({}); }

    // Runs the sheet to its end and gives back its status and output; a sheet that is to stay open
    // needs ChildProcess instead.
    ProcessRun share(std::vector<std::string> arguments) const
    {
        std::vector<std::string> all { VU_SHARE_EXECUTABLE, "--data-root", m_root.path().string() };
        all.insert(all.end(), arguments.begin(), arguments.end());
        return runProcess(all);
    }
    static platform::UserDefaults& suite() { return *platform::UserDefaults::suite(platform::Bundle::appGroupIdentifier()); }

    TemporaryFolder m_root;
    static inline GTestDBus* s_bus { nullptr };
};

TEST_F(ShareProcessTest, SavingWritesTheHandOverAndThenAsksTheRunningAppToTakeIt)
{
    HandOverApp app(m_root.path());
    ASSERT_TRUE(app.isReady()) << "the app instance did not start";
    auto run = share({ "--title", "A Page", "--destination", "1", "--save", "https://shared.example/page" });
    ASSERT_EQ(run.status, 0) << run.errors;
    // The whole record is compared, so an extra key would fail too, and the destination must have
    // become the number 1, not the text "1".
    EXPECT_EQ(suite().objectForKey(ShareViewController::kItemsKey), platform::Value(platform::Dictionary {
        { "url", "https://shared.example/page" }, { "destination", 1 }, { "title", "A Page" } }));
    EXPECT_EQ(suite().integerForKey(ShareViewController::kDestinationKey), 1);
    // The app's side may come after the sheet's process has ended, so the record is waited for
    // instead of being compared at once.
    EXPECT_TRUE(app.waitForRecord("foreground\n")) << app.record();

    // Cancel hands nothing over and does not call the app.
    run = share({ "--destination", "2", "--cancel", "https://other.example/" });
    ASSERT_EQ(run.status, 0) << run.errors;
    // Cancel still remembers the destination: 2 replaces the 1 of the save before, while the
    // waiting item keeps its first URL.
    EXPECT_EQ(suite().integerForKey(ShareViewController::kDestinationKey), 2);
    EXPECT_EQ(suite().objectForKey(ShareViewController::kItemsKey).dictionary()->at("url"), platform::Value("https://shared.example/page"));
    // Still a single line, the one from the save; a second call to the app would have added to it.
    EXPECT_EQ(app.record(), "foreground\n");
    // The start page is the last of the four.
    run = share({ "--destination", "3", "--cancel", "https://third.example/" });
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(suite().integerForKey(ShareViewController::kDestinationKey), 3);
}

TEST_F(ShareProcessTest, WithoutSaveOrCancelTheSheetShowsItsWindowAndWaits)
{
    ChildProcess sheet({ VU_SHARE_EXECUTABLE, "--data-root", m_root.path().string(), "https://shown.example/" });
    // xdotool walks every window of the display, and gives up with BadWindow when another process's
    // window goes during its walk (the tests share one display): it then looks again.
    auto found = runProcess({ "timeout", "30", "xdotool", "search", "--sync", "--onlyvisible", "--pid", std::to_string(sheet.pid()) });
    // At most five looks in all: the one above and four here. Another look is taken just when
    // nothing was found and the errors name BadWindow, so a plain timeout ends the search at once.
    for (int look = 1; look < 5 && found.output.empty() && found.errors.find("BadWindow") != std::string::npos; ++look)
        found = runProcess({ "timeout", "30", "xdotool", "search", "--sync", "--onlyvisible", "--pid", std::to_string(sheet.pid()) });
    EXPECT_FALSE(found.output.empty()) << "no window of the sheet: " << found.errors;
    // An empty exit status means the process is still running. This is asked after the window
    // search, so the sheet had time to end by itself if it were going to.
    EXPECT_FALSE(sheet.exitStatus()) << "the sheet waits for the person";
    EXPECT_TRUE(suite().objectForKey(ShareViewController::kItemsKey).isNull());
}

TEST_F(ShareProcessTest, WithNoAppRunningTheHandOverWaitsAndNoAppIsStarted)
{
    auto run = share({ "--save", "https://shared.example/" });
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(suite().objectForKey(ShareViewController::kItemsKey).dictionary()->at("url"), platform::Value("https://shared.example/"));
    // The identifier comes from the bundle and the data root, so the question is about an app for
    // this test's folder and not about one running elsewhere.
    auto identifier = platform::GTKApplication::applicationIdentifier(platform::Bundle::bundleIdentifier(), m_root.path());
    EXPECT_FALSE(platform::GTKApplication::hasPrimary(identifier));
}

TEST_F(ShareProcessTest, RefusesADestinationOutsideTheFourAndBothEndings)
{
    // 4 is one past the last destination, 3. "1x" starts with a valid digit and must still be
    // refused as a whole, and "-1" must not pass as a number below the range. The last line gives
    // both endings at once.
    for (auto arguments : { std::vector<std::string> { "--destination", "4", "--save" },
             std::vector<std::string> { "--destination", "x", "--save" }, std::vector<std::string> { "--destination", "1x", "--save" },
             std::vector<std::string> { "--destination", "-1", "--save" }, std::vector<std::string> { "--save", "--cancel" } }) {
        EXPECT_EQ(share(arguments).status, 2);
    }
    // The raw value is read because 0 is a valid destination: an absent key has to be told apart
    // from a stored 0.
    EXPECT_TRUE(suite().objectForKey(ShareViewController::kDestinationKey).isNull());
}

TEST(ShareDesktopEntry, IsValidAndOffersTheSheetForLinks)
{
    auto result = runProcess({ "desktop-file-validate", VU_SHARE_DESKTOP_ENTRY });
    // A status of -1 is taken to mean that the tool could not be run, which skips the test; a
    // validator that ran and complained fails it below.
    if (result.status == -1)
        GTEST_SKIP() << "desktop-file-validate is missing (desktop-file-utils)";
    EXPECT_EQ(result.status, 0) << result.output << result.errors;
    auto entry = readFile(VU_SHARE_DESKTOP_ENTRY);
    // The line breaks on both sides make these whole-line matches, so a longer value or a key with
    // a prefix does not count.
    EXPECT_NE(entry.find("\nNoDisplay=true\n"), std::string::npos);
    EXPECT_NE(entry.find("\nExec=viduv-share %U\n"), std::string::npos);
    EXPECT_NE(entry.find("\nMimeType=x-scheme-handler/http;x-scheme-handler/https;application/x-mswinurl;\n"), std::string::npos);
}

} // namespace
} // namespace vu::test

#endif
