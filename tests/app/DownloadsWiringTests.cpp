/*
 * Puts downloads through the services a running app answers with, and reads the outcome back from
 * the user's folder on disk, the download manager's entries and the stored defaults. The window
 * and tab services hand a link or saved data to the manager of the user they are given, and the
 * manager's root folder holds the entries. A login comes first where a test transfers, imports or
 * shares files. Transfers end later, so those tests poll for the result, while imports, setting
 * changes and quitting are checked as soon as the call returns.
 */
#include "AppWiringTest.h"

#include "app/AppDelegate.h"
#include "platform/ui/Application.h"

#include "app/AppWindowFileServices.h"
#include "models/downloads/Download.h"
#include "models/downloads/DownloadFolder.h"
#include "models/downloads/DownloadManager.h"
#include "screens/downloads/DownloadManagerViewController.h"
#include "commands/ToolbarItemType.h"
#include "screens/commands/menus/CommandPanels.h"
#include "ui/editors/SettingsRows.h"
#include "ui/tables/ViewControllerPresentation.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/support/TestServers.h"
#include "support/RunUntil.h"
#include "users/Settings.h"

using namespace vu;

namespace {

using DownloadsWiringTest = vu::test::AppWiringTest;

// Two links go in by two routes, and the end of the test checks that logging out takes the user's
// manager off the session's listeners.
TEST_F(DownloadsWiringTest, ALinkOpenedToDownloadLandsInTheUsersDownloads)
{
    vu::test::DownloadTestServer server;
    auto& ann = addCustomUser();
    // The exclusive login leaves this user's manager as the sole listener of the background
    // session, which the next check confirms before a transfer starts.
    ann.loginExclusively("W");
    ASSERT_EQ(
        BackgroundDownloadSession::shared().listeners(), std::vector<DownloadManager*> { &ann.downloadManager() });

    // What a window does with a link whose destination is "download", and with "Download As".
    TabServices::current().downloadURL(
        ann, *platform::URL::create(server.url("/bytes/5000/linked.bin")), std::nullopt, std::nullopt, nullptr);
    // The first link had no name, so its file is called after the address, "linked.bin". Here a
    // name is given, and it replaces the "asked.bin" of the address.
    WindowFileServices::current().downloadURL(ann, *platform::URL::create(server.url("/bytes/7000/asked.bin")),
        std::string("named.bin"), std::nullopt, nullptr);
    auto folder = *ann.downloadsFolderURL();
    // The sizes are read as soon as both names exist, so this relies on a file taking its final
    // name once its bytes are complete.
    ASSERT_TRUE(vu::test::runUntil([&] {
        return std::filesystem::exists(folder / "linked.bin") && std::filesystem::exists(folder / "named.bin");
    }));
    EXPECT_EQ(platform::readFile(folder / "linked.bin")->size(), 5000u);
    EXPECT_EQ(platform::readFile(folder / "named.bin")->size(), 7000u);
    EXPECT_EQ(ann.downloadManager().rootFolder()->files().size(), 2u);

    // The tab's decision is the manager's, and the settings count the folder's files.
    EXPECT_TRUE(TabServices::current().shouldDownloadResponse(
        ann, platform::URL::create("https://x.test/a.zip"), std::nullopt, nullptr, true));
    EXPECT_EQ(UserServices::current().downloadsRootFileCount(ann), 2);

    // The listeners are read after settling, so that work the logout has queued is done by then.
    ann.logout();
    vu::test::settle();
    EXPECT_TRUE(BackgroundDownloadSession::shared().listeners().empty());
}

} // namespace

namespace {

using DownloadsWiringTest = vu::test::AppWiringTest;

TEST_F(DownloadsWiringTest, AFileTheWindowSavesBecomesAnEntryOfTheUsersDownloadsAndTheRulesRun)
{
    auto& ann = addCustomUser();
    ann.loginExclusively("W");
    // The rule has an action and no condition, so it applies to the imported file whatever its
    // name or source. Its color 4 is the label expected on the entry below.
    ann.settings().setValue(platform::Value(platform::Array { platform::Dictionary { { "actions",
                                platform::Array { platform::Dictionary { { "key", "label" }, { "color", 4 } } } } } }),
        "downloadsSmartFolderRules");
    std::vector<std::optional<std::string>> results;
    auto folder = *ann.downloadsFolderURL();
    // A file already holding the name makes the import choose another: "page.pdf" is taken, so the
    // new one becomes "page.2.pdf". The five bytes here against the four imported ones tell the
    // two apart.
    platform::writeFileAtomically(folder / "page.pdf", std::string_view("first"));
    WindowFileServices::current().importFile(ann, platform::Data { '%', 'P', 'D', 'F' },
        platform::URL::create("https://example.org/page.pdf"), "page.pdf",
        [&](std::optional<std::string> error) { results.push_back(std::move(error)); });
    // One empty error means one successful answer. Nothing runs the loop in between, so the import
    // must have called back before it returned.
    ASSERT_EQ(results, (std::vector<std::optional<std::string>> { std::nullopt }));
    auto root = ann.downloadManager().rootFolder();
    auto entry = std::ranges::find_if(root->files(), [](const auto& file) { return file->name() == "page.2.pdf"; });
    ASSERT_NE(entry, root->files().end());
    EXPECT_EQ((*entry)->url(), platform::URL::create("https://example.org/page.pdf"));
    EXPECT_EQ((*entry)->label(), 4);
    EXPECT_EQ(platform::readFile(folder / "page.2.pdf")->size(), 4u);
}

TEST_F(DownloadsWiringTest, TheSharingModeMovesTheFilesAndDeletedDataEmptiesTheFolders)
{
    auto& ann = addCustomUser();
    ann.loginExclusively("W");
    auto own = *StorageManager::shared().privateDownloadsFolder(ann.id());
    // The file is written before the mode changes, so that there is something to move. The setting
    // is expected to move it at once, without a turn of the run loop.
    platform::writeFileAtomically(own / "kept.txt", std::string_view("kept"));
    ann.settings().setValue(platform::Value(1), "downloadsSharing");
    auto shared = *StorageManager::shared().sharedDownloadsFolder();
    EXPECT_TRUE(std::filesystem::exists(shared / "kept.txt"));
    // The defaults remember whose downloads are in the shared folder. Releasing the folder below
    // has to clear this along with the files.
    EXPECT_EQ(platform::UserDefaults::standard().stringForKey("downloadsUserID"), ann.id());

    UserServices::current().releaseSharedDownloadFolders(ann, false);
    EXPECT_FALSE(std::filesystem::exists(shared / "kept.txt"));
    EXPECT_EQ(platform::UserDefaults::standard().stringForKey("downloadsUserID"), std::nullopt);
}

// Quitting is a stop of every running download that keeps what arrived: the index the next start
// reads holds the entry with its bytes and its resume data, not a transfer lost at "0/0 B".
TEST_F(DownloadsWiringTest, QuittingStopsARunningDownloadKeepingWhatArrivedInTheIndex)
{
    vu::test::DownloadTestServer server;
    auto& ann = addCustomUser();
    ann.loginExclusively("W");
    // The server sends the first 100000 of 400000 bytes and then holds the rest, so the download
    // is surely unfinished when the app quits.
    TabServices::current().downloadURL(ann, *platform::URL::create(server.url("/bytes/400000/slow.bin?hold=100000")),
        std::nullopt, std::nullopt, nullptr);
    auto root = ann.downloadManager().rootFolder();
    ASSERT_TRUE(vu::test::runUntil([&] { return !root->files().empty() && root->files().back()->currentSize() >= 100000; }));
    // The entry is kept from before the quit, so its running state can be asked afterwards.
    auto entry = root->files().back();

    // The index is read from disk right after this returns, so stopping the download and writing
    // the index have to happen within the call. The server is released afterwards, so the rest of
    // the bytes cannot finish the transfer first.
    AppDelegate({ .paneFactory = {} }).willTerminate(platform::Application::shared());
    server.release();
    EXPECT_FALSE(entry->isRunning()) << "stopped by the quit itself";
    auto index = platform::readPropertyListFile(*ann.downloadsFolderURL() / DownloadFolder::kIndexFileName);
    ASSERT_TRUE(index && index->array() && index->array()->size() == 1);
    const auto& record = *(*index->array())[0].dictionary();
    EXPECT_TRUE(platform::find(record, "resumeData")) << "▶ goes on from what arrived";
    EXPECT_GE(platform::find(record, "currentSize")->integerValue(), 100000);
    EXPECT_EQ(platform::find(record, "totalSize")->integerValue(), 400000);
    EXPECT_FALSE(platform::find(record, "finished")->boolValue());
}

TEST_F(DownloadsWiringTest, TheDownloadsCommandAndTheSettingsRowOpenTheDownloadsBrowser)
{
    auto& user = addCustomUser();
    // The folder has to exist for the remembered path "/a/" to lead anywhere. With it the browser
    // opens with two controllers, the root's and the one for "a".
    std::filesystem::create_directories(*user.downloadsFolderURL() / "a");
    user.settings().setValue(platform::Value(std::string("/a/")), "downloadsDefaultPath");
    auto screen = ToolbarItemType(ToolbarItemType::downloads).panelController({ .user = user });
    auto* downloads = dynamic_cast<DownloadManagerViewController*>(screen.get());
    ASSERT_TRUE(downloads) << "the command opens the downloads browser";
    EXPECT_EQ(downloads->user(), &user);
    EXPECT_EQ(downloads->folder(), user.downloadManager().rootFolder());
    EXPECT_EQ(downloads->defaultViewControllers()->size(), 2u) << "it opens at the remembered folder";
    // The settings find the screen by this string, so the name has to stay the same where it is
    // registered and where a row asks for it.
    EXPECT_TRUE(SettingsRows::isScreenRegistered("DownloadManagerViewController"));
}

} // namespace

