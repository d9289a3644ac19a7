/*
 * Hands files and addresses to the app's windows and checks where they end up: in an import, in
 * the downloads or in a pane. The windows come from the real delegate, but their panes are fakes
 * that write into one log. Most tests open a window, pass it contexts, move the clock on and then
 * read the question on screen or the log; the table of file kinds calls importKindForFile
 * directly. Questions come one at a time, so a test has to answer the current one before it can
 * see the next. The app's working copies are counted along the way, because each has to disappear
 * once its file is dealt with.
 */
#include "app/AppDelegate.h"
#include "app/AppWiringTest.h"
#include "app/ImportFileKinds.h"
#include "app/SceneDelegate.h"
#include "app/ShellFakes.h"
#include "app/ViewController.h"
#include "models/bookmarks/Bookmarks.h"

#include "models/downloads/Download.h"
#include "models/downloads/DownloadFolder.h"
#include "models/downloads/DownloadManager.h"
#include "foundation/locale/LocalizedString.h"
#include "foundation/storage/StorageManager.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "support/SourcePaths.h"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

namespace vu::test {

namespace {

class ShellOpeningsTest : public AppWiringTest {
protected:
    ShellOpeningsTest()
        : m_delegate({ .paneFactory = [this](const WindowPaneConfiguration& configuration) {
            // Every pane of every window writes into m_log. The log is declared before the
            // delegate, so it exists before the factory can be used and is destroyed after the
            // delegate.
            return std::make_shared<ShellFakePane>(configuration, m_log);
        } })
    {
        // The shared storage is moved below the test's own root before the delegate is installed,
        // so the copies and documents of these tests stay in that folder.
        StorageManager::resetShared(
            { .documents = m_root / "Documents", .caches = m_root / "Caches", .temporary = m_root / "tmp" });
        platform::Application::shared().setDelegate(&m_delegate);
        platform::UserDefaults::standard().setObject("knownAppVersion", 6);
    }
    ~ShellOpeningsTest() override
    {
        // This runs before the members are destroyed, so the shared application is reset while the
        // delegate it was given still exists.
        platform::Application::shared().reset();
    }

    ViewController& openWindow()
    {
        auto& scene = platform::Application::shared().connectScene();
        // The scene has to finish connecting before its root controller is fetched.
        settle();
        return *SceneDelegate::rootController(scene);
    }
    std::filesystem::path outsideFile(const std::string& name, std::string_view contents)
    {
        auto path = m_outside / name;
        EXPECT_TRUE(writeFile(path, contents));
        return path;
    }
    void openFiles(ViewController& window, const std::vector<std::filesystem::path>& files)
    {
        std::vector<platform::OpenURLContext> contexts;
        for (auto& file : files)
            contexts.push_back({ platform::URL::fileURLWithPath(file.string()).absoluteString(), std::nullopt });
        window.openURLContexts(contexts);
        // The clock is moved on so that work put off for up to a second gets its turn; settle()
        // then runs what has become due.
        m_clock.advance(platform::RunLoop::Duration(1.0));
        settle();
    }
    std::size_t copiesLeft()
    {
        std::size_t count = 0;
        // With an error code a missing folder gives an empty iteration and a count of zero instead
        // of an exception.
        std::error_code error;
        for (auto& entry : std::filesystem::directory_iterator(*StorageManager::shared().temporaryLocalFolder(), error))
            count += entry.path().filename().string().starts_with("openurl.");
        return count;
    }

    // The title of the downloads' question on screen, or nothing.
    static std::optional<std::string> offeredFile(ViewController& window)
    {
        // The cast gives null both when nothing is presented and when something other than an
        // alert is, and either way the answer is empty.
        auto* alert = dynamic_cast<platform::AlertController*>(window.presentedViewController());
        return alert ? alert->title() : std::nullopt;
    }
    void answerOffer(ViewController& window, const std::string& button)
    {
        auto* alert = dynamic_cast<platform::AlertController*>(window.presentedViewController());
        // A failed assertion leaves this helper but not the test that called it, so the checks
        // after the call still run.
        ASSERT_TRUE(alert) << "no question of the downloads";
        for (auto& action : alert->actions()) {
            if (action->title() == button) {
                alert->tapAction(*action);
                settle();
                // Returning at once matters: after the tap the next question may already be on
                // screen, and the loop must not go on through the actions of the answered one.
                return;
            }
        }
        ADD_FAILURE() << "no button " << button;
    }

    TemporaryFolder m_outside { "vu-outside" };
    std::vector<std::string> m_log;
    AppDelegate m_delegate;
};

TEST_F(ShellOpeningsTest, EachKindOfFileGoesToItsImportByTheFirstRuleThatHolds)
{
    // This counts as URL rewrites because its record has a filter and a list of rules. The two
    // plists below each lack one half of that and must match no import.
    constexpr std::string_view kRuleSets = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><array><dict><key>filter</key><string>*://a/*</string><key>rules</key><array><dict/></array></dict></array></plist>)";
    // Other arrays of records: a filter group's rules, and a rule set whose rules are no list.
    constexpr std::string_view kFilterRules = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><array><dict><key>enabled</key><true/><key>filter</key><string>||ads.example^</string></dict></array></plist>)";
    constexpr std::string_view kRulesAsText = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><array><dict><key>filter</key><string>*://a/*</string><key>rules</key><string>none</string></dict></array></plist>)";
    struct Case {
        std::string name;
        std::string contents;
        std::string kind;
    };
    // Names are judged before contents: "MyBookmarks.html" needs no bookmarks inside, and
    // "reading-notes.txt" goes to the reading list despite its filter header. The ending is
    // matched whatever its case, as "client.P12" shows. A bookmark file without a telling name
    // needs more than the doctype, so "short.html" has no kind.
    std::vector<Case> cases {
        { "client.P12", "x", "certificates" },
        { "MyBookmarks.html", "no bookmarks inside", "bookmarks" },
        { "export.html", "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<TITLE>Bookmarks</TITLE>\n<H1>Bookmarks</H1>\n<DL><p>\n<DT><A HREF=\"https://a.example/\">A</A>\n</DL>\n", "bookmarks" },
        { "short.html", "<!DOCTYPE NETSCAPE-Bookmark-file-1>", "" },
        { "export2.html", "<html></html>", "" },
        { "Quickstarter.plist", "x", "quickstarter" },
        { "reading-notes.txt", "[Adblock Plus 2.0]", "localreadinglist" },
        { "easylist.txt", "[Adblock Plus 2.0]\n||ads.example^", "filter" },
        { "hosts.txt", "# list\n0.0.0.0 ads.example\n", "filter" },
        { "filters.plist", "x", "filter" },
        { "cookies.plist", "x", "cookiefilters" },
        { "SearchEngines.plist", "x", "searchengines" },
        { "rules.plist", std::string(kRuleSets), "urlrewrites" },
        { "group-rules.plist", std::string(kFilterRules), "" },
        { "text-rules.plist", std::string(kRulesAsText), "" },
        { "notes.txt", "plain", "" },
    };
    for (auto& test : cases) {
        SCOPED_TRACE(test.name);
        auto file = outsideFile(test.name, test.contents);
        // No kind at all is read as an empty string, which is how the table writes it.
        EXPECT_EQ(importKindForFile(file, test.name).value_or(""), test.kind);
    }
}

TEST_F(ShellOpeningsTest, HandedOverFilesAreCopiedAndImportedOneAfterTheOther)
{
    auto& window = openWindow();
    // This file lies in the app's own documents folder, so it is imported from where it is and
    // adds nothing to the number of copies.
    auto inside = *StorageManager::shared().documentsFolder() / "inside-bookmarks.html";
    ASSERT_TRUE(writeFile(inside, "x"));
    openFiles(window, { outsideFile("MyBookmarks.html", "x"), outsideFile("photo.jpg", "jpeg"), inside });
    auto importQuestion = localizedString("Import") + " (" + localizedString("Bookmarks") + ")";
    EXPECT_EQ(offeredFile(window), importQuestion);
    // Three files were handed over but just two are copied: the bookmark file and the photo from
    // outside.
    EXPECT_EQ(copiesLeft(), 2u);

    // New contexts while an import runs join the queue and delete none of the copies in use.
    openFiles(window, { outsideFile("second.txt", "plain") });
    EXPECT_EQ(copiesLeft(), 3u);

    // Any other file is offered to the downloads; the next waits for the answer.
    answerOffer(window, localizedString("Cancel"));
    // The cancelled import took its copy along, so of the three copies those of the photo and of
    // "second.txt" remain.
    EXPECT_EQ(offeredFile(window), "photo.jpg");
    EXPECT_EQ(copiesLeft(), 2u);
    answerOffer(window, localizedString("Cancel"));
    EXPECT_EQ(offeredFile(window), importQuestion) << "the bookmark file inside the app";
    // Only the copy of "second.txt" is left, still waiting behind the file inside the app.
    EXPECT_EQ(copiesLeft(), 1u) << "the copy goes with the answer";
    answerOffer(window, localizedString("Cancel"));
    EXPECT_TRUE(std::filesystem::exists(inside)) << "a file inside the app's containers is never deleted";
    EXPECT_EQ(offeredFile(window), "second.txt");
    answerOffer(window, localizedString("Cancel"));
    EXPECT_EQ(copiesLeft(), 0u);
}

TEST_F(ShellOpeningsTest, AFileHandedToTheWindowLandsInTheDownloadsOrOpensInATab)
{
    auto& window = openWindow();
    // The id is taken from the window itself, since a pane without a configured id gets a number
    // that depends on earlier tests.
    auto pane = window.panes().at(0)->browserId();
    auto& admin = manager().adminUser();
    // Opening the window may already have logged something, and the checks below count entries
    // from here on.
    m_log.clear();

    openFiles(window, { outsideFile("report.pdf", "%PDF-1.4") });
    EXPECT_EQ(offeredFile(window), "report.pdf");
    answerOffer(window, localizedString("SaveInDownloads"));
    auto downloads = *admin.downloadsFolderURL();
    EXPECT_EQ(readFile(downloads / "report.pdf"), "%PDF-1.4") << "saved under the name it was handed over with";
    // The folder on disk was checked above; this checks that the download manager lists the file
    // too.
    auto root = admin.downloadManager().rootFolder();
    EXPECT_TRUE(std::ranges::any_of(root->files(), [](const auto& entry) { return entry->name() == "report.pdf"; }));
    EXPECT_TRUE(std::filesystem::exists(m_outside / "report.pdf")) << "the original stays where it was";
    EXPECT_EQ(copiesLeft(), 0u);
    // Saving to the downloads asks nothing of the pane.
    EXPECT_TRUE(m_log.empty());

    // Shown: the tab reads the app's copy, which stays until the tab has had the time to.
    openFiles(window, { outsideFile("page.html", "<title>Mine</title>") });
    answerOffer(window, localizedString("DisplayFile"));
    ASSERT_EQ(m_log.size(), 1u);
    // The address is that of the app's copy, whose folder and full name the test does not know, so
    // only the two ends are compared. The final 0 is the destination's number.
    EXPECT_TRUE(m_log[0].starts_with(pane + ": open file://")) << m_log[0];
    EXPECT_TRUE(m_log[0].ends_with("page.html 0")) << m_log[0];
    EXPECT_EQ(copiesLeft(), 1u);
    // The copy outlives the answer this time, and three more seconds are enough for it to be
    // removed.
    m_clock.advance(platform::RunLoop::Duration(3.0));
    settle();
    EXPECT_EQ(copiesLeft(), 0u);

    // A bookmark file goes through the user's export manager, which asks before it imports.
    openFiles(window, { outsideFile("MyBookmarks.html", readFile(fixturesDirectory() / "bookmarks/firefox-export.html")) });
    auto* alert = dynamic_cast<platform::AlertController*>(window.presentedViewController());
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), localizedString("Import") + " (" + localizedString("Bookmarks") + ")");
    answerOffer(window, localizedString("Replace"));
    // The import happens on the answer "Replace", so the user's bookmarks are filled by now.
    EXPECT_FALSE(admin.bookmarks().items().empty());
    EXPECT_EQ(copiesLeft(), 0u);
}

TEST_F(ShellOpeningsTest, AddressesOpenAndOnlyTheAppsOwnSchemeRunsCommands)
{
    auto& window = openWindow();
    auto pane = window.panes().at(0)->browserId();
    m_log.clear();
    window.openURLContexts({ { "vureduvaraz:", std::nullopt }, { "x-vureduvaraz://", std::nullopt },
        { "vureduvarazs://example.org/a", std::nullopt }, { "other://X-Callback-URL/open?url=https%3A%2F%2Fevil.example", std::nullopt },
        { "x-vureduvaraz://X-Callback-URL/open?url=https%3A%2F%2Fgood.example%2F", std::nullopt } });
    m_clock.advance(platform::RunLoop::Duration(1.0));
    settle();
    ASSERT_EQ(m_log.size(), 2u) << fmt::format("{}", fmt::join(m_log, "\n"));
    EXPECT_EQ(m_log[0], pane + ": open https://example.org/a 0");
    // A command reaches the pane through performAction, so the entry begins with the command's
    // number and not with "open". The percent-encoded address arrives decoded.
    EXPECT_EQ(m_log[1], fmt::format("{}: {} https://good.example/ 0", pane, ToolbarItemType(ToolbarItemType::openWebSite).rawValue()));
}

TEST_F(ShellOpeningsTest, URLsWaitForAUserOfTheWindow)
{
    // Logging out before the window opens leaves the window without a user to open anything for.
    manager().adminUser().logout();
    auto& window = openWindow();
    window.openURLContexts({ { "https://later.example/", std::nullopt } });
    m_clock.advance(platform::RunLoop::Duration(2.0));
    settle();
    EXPECT_TRUE(m_log.empty() || m_log.back().find("later") == std::string::npos);
    // The contexts are held by the window, not dropped, which is what lets the login below deliver
    // them.
    ASSERT_TRUE(window.delayedOpenURLContexts());

    window.loginChosenUser(manager().adminUser());
    m_clock.advance(platform::RunLoop::Duration(1.0));
    settle();
    // The held address opens without being handed over again, and it is the newest entry, after
    // whatever the login itself logged.
    EXPECT_EQ(m_log.back(), window.panes().at(0)->browserId() + ": open https://later.example/ 0");
}

} // namespace

} // namespace vu::test
