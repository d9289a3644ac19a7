#include "app/AppDelegate.h"
#include "app/AppFileImporter.h"
#include "app/AppWiringTest.h"
#include "app/ImportFileKinds.h"
#include "app/SceneDelegate.h"
#include "app/ShellFakes.h"
#include "app/ViewController.h"

#include "foundation/locale/LocalizedString.h"
#include "foundation/storage/StorageManager.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

namespace vu::test {

namespace {

// Records each import and finishes it only when the test says so.
struct ShellOpeningsImporter : ViewController::FileImporter {
    std::vector<std::string> started;
    std::vector<std::function<void()>> completions;
    void importData(User&, std::string_view kind, const std::filesystem::path& file, const std::string& fileName,
        platform::ViewController&, std::function<void()> completion) override
    {
        started.push_back(std::string(kind) + " " + fileName + (std::filesystem::exists(file) ? "" : " (missing)"));
        completions.push_back(std::move(completion));
    }
    void offerImportedFile(User&, const std::filesystem::path& file, const platform::URL&, const std::string& fileName,
        platform::ViewController&, std::function<void()> completion) override
    {
        started.push_back("downloads " + fileName + (std::filesystem::exists(file) ? "" : " (missing)"));
        completions.push_back(std::move(completion));
    }
};

class ShellOpeningsTest : public AppWiringTest {
protected:
    ShellOpeningsTest()
        : m_delegate({ .paneFactory = [this](const WindowPaneConfiguration& configuration) {
            return std::make_shared<ShellFakePane>(configuration, m_log);
        } })
    {
        StorageManager::resetShared(
            { .documents = m_root / "Documents", .caches = m_root / "Caches", .temporary = m_root / "tmp" });
        platform::Application::shared().setDelegate(&m_delegate);
        platform::UserDefaults::standard().setObject("knownAppVersion", 6);
        ViewController::FileImporter::setCurrent(&m_importer);
    }
    ~ShellOpeningsTest() override
    {
        ViewController::FileImporter::setCurrent(nullptr);
        platform::Application::shared().reset();
    }

    ViewController& openWindow()
    {
        auto& scene = platform::Application::shared().connectScene();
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
        m_clock.advance(platform::RunLoop::Duration(1.0));
        settle();
    }
    std::size_t copiesLeft()
    {
        std::size_t count = 0;
        std::error_code error;
        for (auto& entry : std::filesystem::directory_iterator(*StorageManager::shared().temporaryLocalFolder(), error))
            count += entry.path().filename().string().starts_with("openurl.");
        return count;
    }

    TemporaryFolder m_outside { "vu-outside" };
    std::vector<std::string> m_log;
    ShellOpeningsImporter m_importer;
    AppDelegate m_delegate;
};

TEST_F(ShellOpeningsTest, EachKindOfFileGoesToItsImportByTheFirstRuleThatHolds)
{
    constexpr std::string_view kRuleSets = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><array><dict><key>filter</key><string>*://a/*</string><key>rules</key><array><dict/></array></dict></array></plist>)";
    struct Case {
        std::string name;
        std::string contents;
        std::string kind;
    };
    std::vector<Case> cases {
        { "client.P12", "x", "certificates" },
        { "MyBookmarks.html", "no bookmarks inside", "bookmarks" },
        { "export.html", "<!DOCTYPE NETSCAPE-Bookmark-file-1>", "bookmarks" },
        { "export2.html", "<html></html>", "" },
        { "Quickstarter.plist", "x", "quickstarter" },
        { "reading-notes.txt", "[Adblock Plus 2.0]", "localreadinglist" },
        { "easylist.txt", "[Adblock Plus 2.0]\n||ads.example^", "filter" },
        { "hosts.txt", "# list\n0.0.0.0 ads.example\n", "filter" },
        { "filters.plist", "x", "filter" },
        { "cookies.plist", "x", "cookiefilters" },
        { "SearchEngines.plist", "x", "searchengines" },
        { "rules.plist", std::string(kRuleSets), "urlrewrites" },
        { "notes.txt", "plain", "" },
    };
    for (auto& test : cases) {
        SCOPED_TRACE(test.name);
        auto file = outsideFile(test.name, test.contents);
        EXPECT_EQ(importKindForFile(file, test.name).value_or(""), test.kind);
    }
}

TEST_F(ShellOpeningsTest, HandedOverFilesAreCopiedAndImportedOneAfterTheOther)
{
    auto& window = openWindow();
    auto inside = *StorageManager::shared().documentsFolder() / "inside-bookmarks.html";
    ASSERT_TRUE(writeFile(inside, "x"));
    openFiles(window, { outsideFile("MyBookmarks.html", "x"), outsideFile("photo.jpg", "jpeg"), inside });
    EXPECT_EQ(m_importer.started, std::vector<std::string> { "bookmarks MyBookmarks.html" });
    EXPECT_EQ(copiesLeft(), 2u);

    // New contexts while an import runs join the queue and delete none of the copies in use.
    openFiles(window, { outsideFile("second.txt", "plain") });
    EXPECT_EQ(copiesLeft(), 3u);

    m_importer.completions.at(0)();
    settle();
    EXPECT_EQ(m_importer.started.size(), 2u);
    EXPECT_EQ(m_importer.started[1], "downloads photo.jpg");
    EXPECT_EQ(copiesLeft(), 2u);
    m_importer.completions.at(1)();
    settle();
    EXPECT_EQ(m_importer.started.at(2), "bookmarks inside-bookmarks.html");
    m_importer.completions.at(2)();
    settle();
    EXPECT_TRUE(std::filesystem::exists(inside)) << "a file inside the app's containers is never deleted";
    EXPECT_EQ(m_importer.started.at(3), "downloads second.txt");
    m_importer.completions.at(3)();
    settle();
    EXPECT_EQ(copiesLeft(), 0u);
}

TEST_F(ShellOpeningsTest, TheAppsImporterOpensAPageInATabAndSaysWhatItCannotImportYet)
{
    AppFileImporter::install();
    auto& window = openWindow();
    auto pane = window.panes().at(0)->browserId();
    m_log.clear();
    auto page = outsideFile("page.html", "<title>Mine</title>");
    openFiles(window, { page });
    // The tab reads the file where it was handed over: the copy goes with the import.
    ASSERT_EQ(m_log.size(), 1u);
    EXPECT_EQ(m_log[0], pane + ": open " + platform::URL::fileURLWithPath(page.string()).absoluteString() + " 0");
    EXPECT_EQ(copiesLeft(), 0u);

    openFiles(window, { outsideFile("MyBookmarks.html", "x") });
    auto* alert = dynamic_cast<platform::AlertController*>(window.presentedViewController());
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "MyBookmarks.html");
    EXPECT_EQ(alert->message(), localizedString("ImportNotAvailable"));
    EXPECT_EQ(m_log.size(), 1u);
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
    EXPECT_EQ(m_log[1], fmt::format("{}: {} https://good.example/ 0", pane, ToolbarItemType(ToolbarItemType::openWebSite).rawValue()));
}

TEST_F(ShellOpeningsTest, URLsWaitForAUserOfTheWindow)
{
    manager().adminUser().logout();
    auto& window = openWindow();
    window.openURLContexts({ { "https://later.example/", std::nullopt } });
    m_clock.advance(platform::RunLoop::Duration(2.0));
    settle();
    EXPECT_TRUE(m_log.empty() || m_log.back().find("later") == std::string::npos);
    ASSERT_TRUE(window.delayedOpenURLContexts());

    window.loginChosenUser(manager().adminUser());
    m_clock.advance(platform::RunLoop::Duration(1.0));
    settle();
    EXPECT_EQ(m_log.back(), window.panes().at(0)->browserId() + ": open https://later.example/ 0");
}

} // namespace

} // namespace vu::test
