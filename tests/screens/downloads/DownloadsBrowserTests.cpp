/*
 * Goes through the downloads browser's visible behaviour: bars, sorting, menus, moving, deleting,
 * drag and drop, remembered paths and row layout. Tests create files or download entries, open the
 * screen, act through the fixture's helpers, and then compare the folder's list, the disk, the
 * settings and the cells. Entries created after the screen opened need a reload or a change notice
 * before their rows can be used. File copies may run on the worker pool and folder notices come
 * after delays, so some checks first wait for the workers or move the test clock on.
 */
#include "DownloadsBrowserTest.h"

#include "platform/foundation/FileSystem.h"
#include "platform/runloop/WorkerPool.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/DocumentPickerViewController.h"
#include "platform/ui/ItemProvider.h"
#include "platform/ui/SegmentedControl.h"
#include "foundation/storage/FileHelpers.h"
#include "support/SourcePaths.h"
#include "users/GuestUser.h"
#include "users/KioskUser.h"

using namespace vu;

namespace {

using Buttons = std::vector<std::shared_ptr<platform::BarButtonItem>>;

class DownloadsBrowser : public test::DownloadsBrowserTest {
protected:
    // Items with an empty accessibility label are left out, so the comparison covers just the
    // buttons that have a name.
    std::vector<std::string> labels(const Buttons& items)
    {
        std::vector<std::string> names;
        for (const auto& item : items) {
            if (!item->accessibilityLabel().empty())
                names.push_back(item->accessibilityLabel());
        }
        return names;
    }
    std::vector<std::string> leftBar() { return labels(screen().navigationItem().leftBarButtonItems()); }
    std::vector<std::string> rightBar() { return labels(screen().navigationItem().rightBarButtonItems()); }
    std::string text(std::string_view key) { return localizedString(key); }
    // A setting that was never stored and one stored as an empty text both give "".
    std::string stored(std::string_view key) { return user().settings().stringForKey(key).value_or(""); }
};

// The left bar is compared as a whole, order included, because it differs between the kinds of
// user; on the right just the add button has to be there.
TEST_F(DownloadsBrowser, TheBarsFollowTheUserKindAndTheEditingState)
{
    // The user manager owns the added users; the references are used for the screens opened below.
    auto& guest = UserManager::shared().addUser(std::make_unique<GuestUser>("Guest"));
    auto& kiosk = UserManager::shared().addUser(std::make_unique<KioskUser>("Kiosk"));
    struct Case {
        User* user;
        std::vector<std::string> left;
    };
    const std::vector<Case> cases {
        { &user(), { text("SortItems"), text("DownloadRules"), text("ImageBrowser") } },
        { &guest, { text("SortItems"), text("ImageBrowser") } },
        { &kiosk, { text("SortItems") } },
    };
    for (const auto& row : cases) {
        open(row.user);
        EXPECT_EQ(leftBar(), row.left) << row.user->name();
        auto right = rightBar();
        EXPECT_NE(std::ranges::find(right, text("AddDownloadItems")), right.end());
        EXPECT_EQ(screen().title(), " " + text("Downloads") + " ");
    }
    // Looks at the screen the loop opened last, so the kiosk has to stay the last case.
    EXPECT_EQ(screen().tableView().style(), platform::TableViewStyle::InsetGrouped) << "the kiosk's table";

    open();
    screen().setEditing(true, false);
    settle();
    auto left = leftBar();
    EXPECT_NE(std::ranges::find(left, text("Delete")), left.end());
    EXPECT_NE(std::ranges::find(left, text("move")), left.end());
    EXPECT_FALSE(screen().deleteButton()->isEnabled()) << "nothing selected";
    // The file arrives while the screen is already open, so the rows are rebuilt before one can be
    // selected by name.
    finishedFile("a.txt");
    screen().reloadSections();
    selectRows({ "a.txt" });
    EXPECT_TRUE(screen().deleteButton()->isEnabled());
    EXPECT_TRUE(screen().moreButton()->isEnabled());
    // Selecting and then deselecting shows that the button follows the selection in both
    // directions and is not merely enabled once.
    selectRows({});
    EXPECT_FALSE(screen().deleteButton()->isEnabled()) << "everything deselected";
}

// The rules button depends on the shown folder and the image browser button on whether the folder
// holds an image. The second may change while the screen is open, in both directions.
TEST_F(DownloadsBrowser, OnlyTheRootOffersTheRulesAndImagesEnableTheImageBrowser)
{
    subfolder("a");
    EXPECT_TRUE(open().rulesButton()->isEnabled());
    EXPECT_FALSE(screen().imageBrowserButton()->isEnabled()) << "no image yet";
    EXPECT_FALSE(open(nullptr, "/a/").rulesButton()->isEnabled());

    open();
    finishedFile("photo.jpg");
    // A folder saves after one delay and announces the change after another, so the clock has to
    // pass the sum of both; 0.1 is a margin. The same wait follows each change below.
    advance(DownloadFolder::kSaveDelay + DownloadFolder::kChangedNoticeDelay + 0.1);
    settle();
    root()->markModified(true, false);
    advance(DownloadFolder::kSaveDelay + DownloadFolder::kChangedNoticeDelay + 0.1);
    settle();
    EXPECT_TRUE(screen().imageBrowserButton()->isEnabled()) << "the first image arrived";
    // deleteDownload() takes a position in the folder's list, which is the number rowOf() finds.
    root()->deleteDownload(static_cast<std::size_t>(rowOf("photo.jpg")));
    advance(DownloadFolder::kSaveDelay + DownloadFolder::kChangedNoticeDelay + 0.1);
    settle();
    EXPECT_FALSE(screen().imageBrowserButton()->isEnabled()) << "the last image went";
}

// The path's last slash decides how deep the stack goes: "/a/b/" gives the root, a and b, while
// "/a" gives just the root although the folder a exists.
TEST_F(DownloadsBrowser, TheRememberedPathRebuildsTheStack)
{
    struct Case {
        std::string path;
        std::vector<std::string> folders;
    };
    const std::vector<Case> cases {
        { "/a/b/", { "", "a", "b" } },
        { "/a", { "" } },
        { "/", { "" } },
    };
    std::filesystem::create_directories(downloads() / "a" / "b");
    for (const auto& row : cases) {
        user().settings().setValue(platform::Value(row.path), "downloadsDefaultPath");
        // The screen is not shown here; it is merely asked for the stack it would build.
        auto rootScreen = std::make_shared<DownloadManagerViewController>(&user(), std::nullopt, nullptr);
        std::vector<std::string> folders;
        auto stack = rootScreen->defaultViewControllers();
        ASSERT_TRUE(stack);
        for (const auto& controller : *stack) {
            auto* downloads = dynamic_cast<DownloadManagerViewController*>(controller.get());
            ASSERT_TRUE(downloads);
            // The root relative to itself is ".", which is turned into "" to match the table; for
            // a/b the last part "b" remains.
            auto name = downloads->folder()->folderURL().lexically_relative(this->downloads()).filename().string();
            folders.push_back(name == "." ? "" : name);
        }
        EXPECT_EQ(folders, row.folders) << row.path;
    }
}

// The setting follows the folder on screen: "/Music/", then "/Music/Live/", and "/" after going
// back twice. Coming back to the root stores its path; it does not remove the setting.
TEST_F(DownloadsBrowser, OpeningAFolderRemembersItAndComingBackForgetsIt)
{
    subfolder("Music", { "Live/x.mp3" });
    open();
    tapRow("Music");
    EXPECT_EQ(stored("downloadsDefaultPath"), "/Music/");
    auto* music = dynamic_cast<DownloadManagerViewController*>(m_navigation->topViewController());
    ASSERT_TRUE(music);
    // Has the folder look at the disk and rebuilds its rows, so that "Live" is in row 0 for the
    // tap below.
    music->folder()->scanDirectory();
    music->reloadSections();
    settle();
    music->tableView().userTapRow({ 0, 0 });
    settle();
    EXPECT_EQ(stored("downloadsDefaultPath"), "/Music/Live/");
    m_driver->goBack();
    m_driver->goBack();
    EXPECT_EQ(stored("downloadsDefaultPath"), "/") << "the root is shown again";
    EXPECT_EQ(m_finishedCalls, 0) << "the root screen is still there";
}

// The screen disappears when a subfolder covers it as well as when it is dismissed, and just the
// second may run the handler.
TEST_F(DownloadsBrowser, TheFinishedHandlerRunsOnceWhenTheScreenGoesForGood)
{
    subfolder("a");
    // Pushed from another screen (the settings) inside a presented navigation stack.
    auto host = std::make_shared<platform::ViewController>();
    // Set up by hand because open() makes the screen the root of its stack, whereas here it has to
    // lie above another controller in a stack that can be dismissed.
    m_driver = std::make_unique<test::ScreenDriver>(host);
    auto navigation = std::make_shared<platform::NavigationController>();
    navigation->setViewControllers({ std::make_shared<platform::ViewController>() });
    host->present(navigation, false);
    m_screen = std::make_shared<DownloadManagerViewController>(&user(), std::nullopt, [this] { ++m_finishedCalls; });
    navigation->pushViewController(m_screen, false);
    settle();
    m_screen->tableView().userTapRow({ 0, rowOf("a") });
    settle();
    // The plain controller, the downloads root and the folder "a".
    EXPECT_EQ(navigation->viewControllers().size(), 3u);
    EXPECT_EQ(m_finishedCalls, 0) << "only covered by the subfolder's screen";
    // Brings the root screen back on top, so that the dismissal makes this very screen disappear.
    navigation->popViewController(false);
    settle();
    navigation->dismiss(false);
    settle();
    EXPECT_EQ(m_finishedCalls, 1);
    // A further notice of disappearing, sent by hand, must not count as a second end.
    m_screen->viewDidDisappear(false);
    EXPECT_EQ(m_finishedCalls, 1) << "once";
}

// The files hold 1, 5000 and 300 bytes and are created in an order that is neither ascending nor
// descending by size, so the expected list can come about by sorting alone.
TEST_F(DownloadsBrowser, SortingStoresTheModeAndOrdersTheFolder)
{
    finishedFile("small.txt", "x");
    finishedFile("large.txt", std::string(5000, 'x'));
    finishedFile("middle.txt", std::string(300, 'x'));
    open();
    tapBarButton(screen().sortButton());
    ASSERT_TRUE(menu());
    EXPECT_EQ(menu()->selectedOption(), 0);
    // The person picks "Z-A" on the segmented control, then "SortBySize".
    auto* segments = dynamic_cast<platform::SegmentedControl*>(
        menu()->navigationItem().rightBarButtonItems().front()->customView().get());
    ASSERT_TRUE(segments);
    // The direction has to be set before the row is chosen, since choosing the row completes the
    // menu. "Z-A" applied to sizes puts the largest first.
    segments->userSelectSegment(1);
    chooseMenuEntry("SortBySize");
    EXPECT_EQ(user().settings().intForKey("downloadsSortOrder"), 1);
    EXPECT_EQ(names(*root()), (std::vector<std::string> { "large.txt", "middle.txt", "small.txt" }));
    EXPECT_EQ(cellAt(0).label()->text(), "large.txt") << "the list shows the new order";
    tapBarButton(screen().sortButton());
    EXPECT_EQ(menu()->selectedOption(), 1) << "the menu shows the stored mode";
    m_driver->presented()->dismiss(false);
    settle();
    // Written straight into the settings, to show that the menu takes its mark from the stored
    // value and not from the last choice made in it.
    user().settings().setValue(platform::Value(std::int64_t { 3 }), "downloadsSortOrder");
    tapBarButton(screen().sortButton());
    EXPECT_EQ(menu()->selectedOption(), 3) << "folders first, Z-A";
}

// Unpacking is offered as soon as the selection holds an archive, even beside a folder. The
// extension in capitals shows that "a.ZIP" counts as one too.
TEST_F(DownloadsBrowser, TheMoreMenuOffersPackingForASelectionAndUnpackingForArchives)
{
    subfolder("Folder");
    finishedFile("a.ZIP");
    finishedFile("b.txt");
    open();
    screen().setEditing(true, false);
    settle();
    tapBarButton(screen().moreButton());
    EXPECT_FALSE(menu()) << "disabled without a selection";
    // Enabled by force to see what the menu holds without a selection: the two backup entries and
    // nothing about zip files.
    screen().moreButton()->setEnabled(true);
    tapBarButton(screen().moreButton());
    EXPECT_EQ(menuTitles(), (std::vector { text("IncludeInBackup"), text("ExcludeFromBackup") }));
    m_driver->presented()->dismiss(false);
    settle();

    // Reads the titles before the menu is dismissed and closes it again, so the next selection
    // starts without a menu on screen.
    auto select = [&](std::vector<std::string> names) {
        selectRows(names);
        tapBarButton(screen().moreButton());
        auto titles = menuTitles();
        m_driver->presented()->dismiss(false);
        settle();
        return titles;
    };
    auto both = select({ "Folder", "a.ZIP" });
    EXPECT_NE(std::ranges::find(both, text("ZipFiles")), both.end());
    EXPECT_NE(std::ranges::find(both, text("UnzipFiles")), both.end());
    auto folderOnly = select({ "Folder" });
    EXPECT_NE(std::ranges::find(folderOnly, text("ZipFiles")), folderOnly.end());
    EXPECT_EQ(std::ranges::find(folderOnly, text("UnzipFiles")), folderOnly.end());
}

// Works from the subfolder "Sub" to tell the two targets apart: a new folder goes into the shown
// folder, a new download into the root.
TEST_F(DownloadsBrowser, TheAddMenuMakesFoldersAndStartsDownloadsInTheRoot)
{
    subfolder("Sub");
    open(nullptr, "/Sub/");
    tapBarButton(screen().addButton());
    EXPECT_EQ(menuTitles(), (std::vector { text("AddFolder"), text("AddFile"), text("NewDownload") }));
    chooseMenuEntry("AddFolder");
    answerPrompt("Papers");
    EXPECT_TRUE(std::filesystem::is_directory(downloads() / "Sub" / "Papers"));

    // An address typed and then cancelled starts nothing.
    tapBarButton(screen().addButton());
    chooseMenuEntry("NewDownload");
    m_driver->alert()->textFields().front()->setText("http://127.0.0.1:9/cancelled.pdf");
    m_driver->chooseAlertAction(localizedString("Cancel"));
    // Cancelling must drop the typed address, although the field held a complete one at that
    // moment.
    EXPECT_FALSE(entryNamed(*root(), "cancelled.pdf"));

    tapBarButton(screen().addButton());
    chooseMenuEntry("NewDownload");
    EXPECT_EQ(m_driver->alert()->textFields().front()->text(), "https://");
    // The loopback address keeps the request on this machine. The entry is listed without the
    // download having to succeed.
    answerPrompt("http://127.0.0.1:9/report.pdf");
    EXPECT_TRUE(entryNamed(*root(), "report.pdf")) << "listed in the root folder";
    EXPECT_FALSE(entryNamed(*screen().folder(), "report.pdf")) << "not in the shown one";

    // A text that makes no address starts nothing.
    auto listed = root()->files().size();
    tapBarButton(screen().addButton());
    chooseMenuEntry("NewDownload");
    // The opening bracket starts an IPv6 host that is never closed, so no address can be made of
    // the text. Comparing the number of entries catches an entry under whatever name.
    answerPrompt("http://[broken");
    EXPECT_EQ(root()->files().size(), listed);
}

TEST_F(DownloadsBrowser, TheKioskAddMenuOpensTheTransferSettings)
{
    auto& kiosk = UserManager::shared().addUser(std::make_unique<KioskUser>("Kiosk"));
    open(&kiosk);
    tapBarButton(screen().addButton());
    // The Wi-Fi transfer entry is checked as the last one, so the rest of the kiosk's menu is left
    // open here.
    EXPECT_EQ(menuTitles().back(), text("ExportImportWLAN"));
    chooseMenuEntry("ExportImportWLAN");
    EXPECT_NE(m_navigation->topViewController(), m_screen.get()) << "the Wi-Fi transfer panel is pushed";
}

TEST_F(DownloadsBrowser, MovingKeepsFoldersOutOfThemselves)
{
    // "Doc" is also the beginning of "Documents". A test for being inside that compared the bare
    // path texts would take Documents for a part of Doc and refuse the last move.
    subfolder("Doc", { "inner/x.txt" });
    subfolder("Documents");
    finishedFile("note.txt");
    open();
    screen().setEditing(true, false);
    // The menu's titles may carry something before the folder's name, so the end is compared.
    // "Documents" does not end in "Doc", so the two names are not mixed up.
    auto moveTo = [&](std::vector<std::string> names, std::string_view folderTitle) {
        selectRows(names);
        tapBarButton(screen().folderButton());
        auto titles = menuTitles();
        auto found = std::ranges::find_if(titles, [&](const auto& title) { return title.ends_with(folderTitle); });
        ASSERT_NE(found, titles.end()) << folderTitle;
        chooseMenuRow(static_cast<int>(found - titles.begin()));
    };
    moveTo({ "Doc" }, "inner");
    EXPECT_TRUE(std::filesystem::is_directory(downloads() / "Doc")) << "not into its own subfolder";
    moveTo({ "Doc" }, "Doc");
    EXPECT_TRUE(std::filesystem::is_directory(downloads() / "Doc")) << "not into itself";
    moveTo({ "Doc", "note.txt" }, "Documents");
    EXPECT_TRUE(std::filesystem::is_directory(downloads() / "Documents" / "Doc")) << "Doc is not inside Documents";
    EXPECT_TRUE(std::filesystem::exists(downloads() / "Documents" / "note.txt"));
    // A finished move leaves no selection behind, since the selected rows now belong to other
    // entries or to none.
    EXPECT_FALSE(screen().selectedIndexPaths().has_value());
}

// The same button is used with the setting on and off. Cancelling the question keeps both the
// entry and the selection, so the person can try again.
TEST_F(DownloadsBrowser, DeletingSelectedRowsAsksOnlyWhenTheUserWantsIt)
{
    finishedFile("a.txt");
    finishedFile("b.txt");
    open();
    screen().setEditing(true, false);
    user().settings().setValue(platform::Value(true), "requiresDeletePrompt");
    selectRows({ "a.txt" });
    tapBarButton(screen().deleteButton());
    ASSERT_TRUE(m_driver->alert());
    m_driver->chooseAlertAction(localizedString("Cancel"));
    EXPECT_TRUE(entryNamed(*root(), "a.txt"));
    EXPECT_TRUE(screen().selectedIndexPaths().has_value()) << "the selection stays";

    user().settings().setValue(platform::Value(false), "requiresDeletePrompt");
    // Selects anew, now both files, so the deletion also has to cope with rows that shift as
    // entries go. List and disk are both checked.
    selectRows({ "a.txt", "b.txt" });
    tapBarButton(screen().deleteButton());
    EXPECT_FALSE(m_driver->alert());
    EXPECT_TRUE(root()->files().empty());
    EXPECT_FALSE(std::filesystem::exists(downloads() / "a.txt"));
}

// Building a cell for each entry of a long folder at once would be slow to open, so rows further
// down stay null until asked for.
TEST_F(DownloadsBrowser, FiftyRowsAreMadeAtOnceAndTheRestOnDemand)
{
    // The padding with zeros makes the order by name the same as the order by number, so row 100
    // is "file100.txt".
    for (int index = 0; index < 120; ++index)
        writeFile(downloads() / fmt::format("file{:03}.txt", index));
    root()->scanDirectory();
    root()->sortDownloads(0, 0);
    open();
    const auto& cells = screen().sections().front().cells;
    ASSERT_EQ(cells.size(), 120u);
    auto made = std::ranges::count_if(cells, [](const auto& cell) { return cell != nullptr; });
    EXPECT_GE(made, 50);
    EXPECT_LT(made, 120) << "the rest are placeholders";
    // Asking the screen for the row makes the missing cell, and update() fills in its texts.
    auto cell = std::dynamic_pointer_cast<DownloadCell>(screen().cellAt({ 0, 100 }));
    ASSERT_TRUE(cell);
    cell->update(true);
    EXPECT_EQ(cell->label()->text(), "file100.txt");
}

// A notice names the entry it is about. Both entries get new progress but just the first is
// announced, so a refresh of the whole list would show up as a changed text in the second row.
TEST_F(DownloadsBrowser, AChangeNoticeRefreshesOnlyItsOwnRow)
{
    stoppedDownload("one.bin");
    stoppedDownload("two.bin");
    open();
    // The entries as the folder holds them once the screen has looked at the disk.
    auto first = entryNamed(*root(), "one.bin");
    auto second = entryNamed(*root(), "two.bin");
    auto& one = cellAt(rowOf("one.bin"));
    auto& two = cellAt(rowOf("two.bin"));
    // The web download is a test double, kept in the fixture's list as well.
    first->setWebDownload(m_webDownloads.emplace_back(std::make_shared<test::HeldWebDownload>()));
    first->updateProgress(512, 2048);
    second->updateProgress(100, 1000);
    // Read after the second entry's progress has changed and before the notice, so it is the old
    // text the row has to keep.
    auto twoText = two.sizeLabel()->text();
    platform::NotificationCenter::defaultCenter().post(Download::kChangedNotification, first.get());
    // 512 / 1024 = 0.5 and 2048 / 1024 = 2.0.
    EXPECT_EQ(one.sizeLabel()->text(), "0.5/2.0 KB");
    EXPECT_EQ(two.sizeLabel()->text(), twoText) << "the other row is not touched";

    // An entry of another folder has no row here, and its notice must leave the shown rows as they
    // are.
    auto other = DownloadFolder::open(&user(), downloads() / "elsewhere", true);
    auto stranger = Download::makeWithURL(*other, platform::URL::create("https://x.test/s"), "s", std::nullopt, false);
    platform::NotificationCenter::defaultCenter().post(Download::kChangedNotification, stranger.get());
    EXPECT_EQ(one.sizeLabel()->text(), "0.5/2.0 KB");
}

// The same row leads to different menus depending on the gesture, on file or folder, and on
// editing. Each menu is dismissed before the next gesture, so the titles read are those of the new
// one.
TEST_F(DownloadsBrowser, TapsAndLongPressesOpenTheRightThing)
{
    subfolder("Music");
    finishedFile("song.mp3");
    open();
    tapRow("song.mp3");
    EXPECT_TRUE(menu()) << "a file's action menu";
    m_driver->presented()->dismiss(false);
    settle();
    longPressRow("song.mp3");
    ASSERT_TRUE(menu()) << "the share sheet's menu";
    EXPECT_NE(menuTitles().front(), text("DisplayFile")) << "not the action menu";
    m_driver->presented()->dismiss(false);
    settle();
    longPressRow("Music");
    EXPECT_EQ(menuTitles().front(), text("OpenFolder")) << "a folder's action menu";
    m_driver->presented()->dismiss(false);
    settle();
    // While editing, a tap on the file opens the menu for the selection and not the file's own.
    screen().setEditing(true, false);
    settle();
    tapRow("song.mp3");
    EXPECT_EQ(menuTitles().front(), text("SelectAll")) << "the selection menu while editing";
}

TEST_F(DownloadsBrowser, TheRowButtonStopsAndResumes)
{
    finishedFile("done.txt");
    open();
    // Started after the screen was opened, hence the reload before its row is looked up.
    auto running = runningDownload("big.iso", 10, 100);
    screen().reloadSections();
    settle();
    cellAt(rowOf("big.iso")).startStopButton()->tap();
    settle();
    EXPECT_FALSE(running->isRunning());
    // The button stays in the finished row but is disabled, since there is nothing left to stop or
    // resume.
    EXPECT_FALSE(cellAt(rowOf("done.txt")).startStopButton()->isEnabled()) << "a finished entry's button does nothing";
}

// The setting that asks before deleting is on the whole time. Deleting a single file by its row
// still goes through at once, while a folder with something in it brings up the question.
TEST_F(DownloadsBrowser, DeletingANonEmptyFolderRowAsksFirst)
{
    subfolder("Full", { "x.txt" });
    finishedFile("file.txt");
    open();
    DownloadFolder::open(&user(), downloads() / "Full", true)->markModified(false, true);
    user().settings().setValue(platform::Value(true), "requiresDeletePrompt");
    screen().tableView().userDeleteRow({ 0, rowOf("file.txt") });
    settle();
    EXPECT_FALSE(m_driver->alert()) << "a file goes at once";
    EXPECT_FALSE(entryNamed(*root(), "file.txt"));
    // The row is looked up again, because removing the file may have moved the folder to another
    // one.
    screen().tableView().userDeleteRow({ 0, rowOf("Full") });
    settle();
    EXPECT_TRUE(m_driver->alert());
}

TEST_F(DownloadsBrowser, DroppedFilesAreCopiedUnderFreeNamesAndFailuresAddNothing)
{
    subfolder("Box");
    finishedFile("a.txt");
    // The drag setting is switched on before the screen opens, and the drops below are made with
    // it on.
    user().settings().setValue(platform::Value(true), "supportDragForDownloads");
    open();
    auto outside = m_root.path() / "outside";
    writeFile(outside / "a.txt", "dropped");
    // A dropped file is copied by a worker, so the pool has to be idle and the screen settled
    // before the result can be seen.
    auto drop = [&](int row, platform::DropPosition position) {
        m_driver->dropOnTable(
            { platform::ItemProvider::withContentsOf(outside / "a.txt") }, platform::IndexPath { 0, row }, position);
        platform::WorkerPool::shared().waitUntilIdle();
        settle();
    };
    // The name "a.txt" is taken in the root, so the copy becomes "a.2.txt", and a drop between
    // rows at 0 puts it at the front of the list.
    drop(0, platform::DropPosition::Between);
    EXPECT_EQ(root()->files().front()->name(), "a.2.txt") << "inserted at the drop position under a free name";
    EXPECT_EQ(readText(downloads() / "a.2.txt"), "dropped");
    // The first drop has moved the rows, so the folder's row is looked up now. Inside "Box" the
    // name is free and stays as it is.
    drop(rowOf("Box"), platform::DropPosition::Onto);
    EXPECT_EQ(readText(downloads() / "Box" / "a.txt"), "dropped") << "copied into the folder row";

    // Calls the import directly with a file that does not exist, which is how a copy that fails is
    // brought about.
    auto missing = platform::URL::fileURLWithPath((outside / "gone.txt").string());
    EXPECT_FALSE(screen().importDroppedFile(missing, std::nullopt, nullptr)) << "no entry for a file not copied";
    settle();
    EXPECT_TRUE(m_driver->alert()) << "and the person is told";
}

// Links differ from dropped files: the entry is made in the root even when the link lands on a
// folder row or in a subfolder's list. The drop position counts just for a drop between the root's
// own rows.
TEST_F(DownloadsBrowser, DroppedLinksDownloadIntoTheRoot)
{
    finishedFile("a.txt");
    finishedFile("b.txt");
    subfolder("Sub");
    user().settings().setValue(platform::Value(true), "supportDragForDownloads");
    open();
    auto dropLink = [&](std::string link, int row, platform::DropPosition position) {
        m_driver->dropOnTable(
            { platform::ItemProvider::withURL(std::move(link)) }, platform::IndexPath { 0, row }, position);
        platform::WorkerPool::shared().waitUntilIdle();
        settle();
    };
    dropLink("http://127.0.0.1:9/first.bin", 1, platform::DropPosition::Between);
    EXPECT_EQ(root()->files()[1]->name(), "first.bin") << "inserted where it was dropped";
    dropLink("http://127.0.0.1:9/second.bin", rowOf("Sub"), platform::DropPosition::Onto);
    EXPECT_EQ(root()->files().back()->name(), "second.bin") << "a drop on a folder row appends to the root";
    // The ftp link is dropped in a place where a web link would be taken, so its scheme is what
    // keeps it out.
    dropLink("ftp://127.0.0.1:9/third.bin", 0, platform::DropPosition::Between);
    EXPECT_FALSE(entryNamed(*root(), "third.bin")) << "only web links";

    open(nullptr, "/Sub/");
    dropLink("http://127.0.0.1:9/fourth.bin", 0, platform::DropPosition::Between);
    EXPECT_EQ(root()->files().back()->name(), "fourth.bin") << "from a subfolder's list: appended to the root";
}

TEST_F(DownloadsBrowser, TheMoreMenuPutsTheSelectionIntoBackupsAndTakesItOut)
{
    finishedFile("a.txt");
    subfolder("Folder", { "inner.txt" });
    open();
    screen().setEditing(true, false);
    settle();
    // Selects both entries anew for each choice, so the second does not depend on what the first
    // left selected.
    auto choose = [&](std::string_view key) {
        selectRows({ "a.txt", "Folder" });
        tapBarButton(screen().moreButton());
        chooseMenuEntry(key);
    };
    choose("IncludeInBackup");
    EXPECT_TRUE(isIncludedInBackup(downloads() / "a.txt"));
    // The inner file was never selected itself; it follows its folder in both directions.
    EXPECT_TRUE(isIncludedInBackup(downloads() / "Folder" / "inner.txt")) << "a folder with what it holds";
    choose("ExcludeFromBackup");
    EXPECT_FALSE(isIncludedInBackup(downloads() / "a.txt"));
    EXPECT_FALSE(isIncludedInBackup(downloads() / "Folder" / "inner.txt"));
}

TEST_F(DownloadsBrowser, TheMoveMenuMarksTheShownFolderAndTakesEntriesBackToTheRoot)
{
    subfolder("Other");
    subfolder("Sub", { "back.txt" });
    open(nullptr, "/Sub/");
    // Lists what is on disk in "Sub" and rebuilds the rows, so that "back.txt" can be selected.
    screen().folder()->scanDirectory();
    screen().reloadSections();
    screen().setEditing(true, false);
    settle();
    selectRows({ "back.txt" });
    tapBarButton(screen().folderButton());
    ASSERT_TRUE(menu());
    auto titles = menuTitles();
    EXPECT_EQ(titles.front(), text("Downloads"));
    auto shown = std::ranges::find_if(titles, [](const auto& title) { return title.ends_with("Sub"); });
    ASSERT_NE(shown, titles.end());
    // The menu's mark has to be on the row of the shown folder. Its number is worked out from the
    // titles, so it does not depend on how many folders come before it.
    EXPECT_EQ(menu()->selection(), PopupMenuController::Selection(static_cast<int>(shown - titles.begin())));
    // Row 0 is the root, titled "Downloads", so this moves the entry one level up. Both places are
    // checked, because a copy would leave the file in "Sub".
    chooseMenuRow(0);
    EXPECT_TRUE(std::filesystem::exists(downloads() / "back.txt"));
    EXPECT_FALSE(std::filesystem::exists(downloads() / "Sub" / "back.txt"));
}

// A name without OK and OK without a name both make nothing; just the two together make the
// folder.
TEST_F(DownloadsBrowser, ANewFolderNeedsANameAndOK)
{
    open();
    auto prompt = [&](const std::string& name, std::string_view button) {
        tapBarButton(screen().addButton());
        chooseMenuEntry("AddFolder");
        ASSERT_TRUE(m_driver->alert());
        m_driver->alert()->textFields().front()->setText(name);
        m_driver->chooseAlertAction(localizedString(button));
        settle();
    };
    prompt("Kept out", "Cancel");
    prompt("", "OK");
    // The empty list covers both failed attempts, including a folder made for the empty name under
    // some other one.
    EXPECT_TRUE(root()->files().empty());
    EXPECT_FALSE(std::filesystem::exists(downloads() / "Kept out"));
    prompt("Papers", "OK");
    EXPECT_EQ(names(*root()), std::vector<std::string> { "Papers" });
}

TEST_F(DownloadsBrowser, AddingAFileCopiesThePickedFilesIntoTheShownFolder)
{
    subfolder("Sub");
    auto outside = m_root / "outside";
    writeFile(outside / "report.pdf", "report");
    open(nullptr, "/Sub/");
    tapBarButton(screen().addButton());
    chooseMenuEntry("AddFile");
    auto* picker = dynamic_cast<platform::DocumentPickerViewController*>(m_driver->presented());
    ASSERT_TRUE(picker) << "the file picker opens";
    // Cancelling ends this picker, so the menu is gone through again below and the pointer is set
    // to the new one.
    picker->userCancel();
    settle();
    EXPECT_TRUE(screen().folder()->files().empty()) << "cancelled: nothing";

    tapBarButton(screen().addButton());
    chooseMenuEntry("AddFile");
    picker = dynamic_cast<platform::DocumentPickerViewController*>(m_driver->presented());
    ASSERT_TRUE(picker);
    ASSERT_TRUE(picker->userPick({ outside / "report.pdf" }));
    settle();
    EXPECT_EQ(names(*screen().folder()), std::vector<std::string> { "report.pdf" });
    EXPECT_EQ(readText(downloads() / "Sub" / "report.pdf"), "report");
    // The picked file is copied, not moved.
    EXPECT_TRUE(std::filesystem::exists(outside / "report.pdf")) << "the person's own file stays";
}

TEST_F(DownloadsBrowser, TheImageBrowserButtonClosesTheScreenAlsoWithoutAWindowToOpenIn)
{
    finishedFile("photo.jpg");
    // The stack is presented by a plain host, so that closing the screen can be seen as the host
    // presenting nothing any more. open() would make it the root of the driver's own stack.
    auto host = std::make_shared<platform::ViewController>();
    m_driver = std::make_unique<test::ScreenDriver>(host);
    m_screen = std::make_shared<DownloadManagerViewController>(&user(), std::nullopt, [this] { ++m_finishedCalls; });
    auto navigation = std::make_shared<platform::NavigationController>();
    navigation->setViewControllers({ m_screen });
    host->present(navigation, false);
    settle();
    // The image was there before the screen was made, so the button is enabled without waiting for
    // a change notice.
    ASSERT_TRUE(m_screen->imageBrowserButton()->isEnabled());
    tapBarButton(m_screen->imageBrowserButton());
    EXPECT_FALSE(host->presentedViewController());
    EXPECT_EQ(m_finishedCalls, 1);
}

} // namespace

namespace {

// The three entries show different states, finished, running and failed with a message, and the
// lines must fit in each of them.
TEST_F(DownloadsBrowser, EachRowIsTallEnoughForItsThreeLines)
{
    finishedFile("finished.bin");
    runningDownload("running.bin", 100, 1000);
    auto failed = stoppedDownload("failed.bin");
    failed->finish(
        std::string("The network connection was lost."), std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    open();
    settle();
    for (const char* name : { "finished.bin", "running.bin", "failed.bin" }) {
        // Adds the entry's name to each failure message from this round of the loop.
        SCOPED_TRACE(name);
        auto& cell = cellAt(rowOf(name));
        auto title = cell.label()->frame();
        auto url = cell.urlLabel()->frame();
        auto size = cell.sizeLabel()->frame();
        EXPECT_GT(title.size.height, 0);
        // Each line has to start at or below the end of the one above it: a title at 5 with a
        // height of 20 lets the address start at 25 or later. The last line must also end within
        // the content view.
        EXPECT_GE(url.origin.y, title.origin.y + title.size.height);
        EXPECT_GE(size.origin.y, url.origin.y + url.size.height);
        EXPECT_LE(size.origin.y + size.size.height, cell.contentView().bounds().size.height);
    }
}

TEST_F(DownloadsBrowser, AThumbnailThatArrivesShowsInItsOwnRow)
{
    finishedFile("a.png");
    finishedFile("b.png");
    open();
    auto& a = cellAt(rowOf("a.png"));
    auto& b = cellAt(rowOf("b.png"));
    EXPECT_TRUE(b.backgroundIconView()->isHidden()) << "no thumbnail yet";
    // Both thumbnails are on disk, named after their file with ".--" in front, but just the one
    // for b.png is announced. A row that reacted to any notice would show a.png's picture too.
    std::filesystem::copy_file(test::fixturesDirectory() / "downloads" / "small.png", downloads() / ".--b.png");
    std::filesystem::copy_file(test::fixturesDirectory() / "downloads" / "small.png", downloads() / ".--a.png");
    // The notice carries the path of the file itself, not that of its thumbnail.
    platform::NotificationCenter::defaultCenter().post(
        DownloadFolder::kPreviewChangedNotification, (downloads() / "b.png").string());
    settle();
    EXPECT_FALSE(b.backgroundIconView()->isHidden()) << "the row of the file whose thumbnail came";
    EXPECT_TRUE(a.backgroundIconView()->isHidden()) << "the other row waits for its own notice";
}

TEST_F(DownloadsBrowser, ShowingTheScreenAgainListsWhatCameOnDiskMeanwhile)
{
    // A guest shares no downloads folder, so only the screen itself looks at the disk again.
    auto& guest = UserManager::shared().addUser(std::make_unique<GuestUser>("Guest"));
    auto folder = guest.downloadManager().rootFolder();
    std::filesystem::create_directories(folder->folderURL() / "Sub");
    folder->scanDirectory();
    open(&guest);
    tapRow("Sub");
    // Written past the program, straight to disk, while the subfolder's screen covers the root.
    // Returning to the root has to bring it into the list.
    writeFile(folder->folderURL() / "arrived.txt", "from elsewhere");
    m_driver->goBack();
    auto row = rowOf("arrived.txt");
    // rowOf() gives -1 when the entry was not found, and the test stops here before asking for
    // such a row.
    ASSERT_GE(row, 0);
    EXPECT_EQ(cellAt(row).label()->text(), "arrived.txt");
    // The folder "Sub" and the new file, so the returning screen has listed nothing twice.
    EXPECT_EQ(screen().sections().front().cells.size(), 2u);
}

} // namespace
