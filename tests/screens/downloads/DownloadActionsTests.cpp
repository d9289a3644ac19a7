/*
 * Drives the downloads screen through its menus and checks what reaches the files, the settings,
 * the pasteboard and the sheets. A menu is a list of entries with ids, which the tests compare as
 * a list of ids with "-" for the separators, or act on by finding an id and choosing the row at
 * its position. Hooks shared by the process, such as the Dropbox account and the QR code screen,
 * are set inside a test and cleared in TearDown(). Work done on worker threads is awaited first
 * and the run loop settled after it, before a result is read. The last suite starts real programs
 * on a desktop of its own.
 */
#include "DownloadsBrowserTest.h"

#include "commands/DropboxAuthorization.h"
#include "screens/downloads/FileInfoViewController.h"
#include "ui/shell/CommandScreenMakers.h"
#include "users/WebDAVAccount.h"
#include "platform/foundation/ScopedEnvironment.h"
#include "platform/runloop/WorkerPool.h"
#include "platform/services/MailComposer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/TypeIdentifier.h"
#include "screens/siterules/QRCodeGeneratorViewController.h"
#include "support/RunUntil.h"
#include "support/SourcePaths.h"
#include "ui/tables/ColorLabelSelectionCell.h"
#include "users/KioskUser.h"

#include <cstdio>
#include <set>
#include <glib.h>

using namespace vu;

namespace {

using Shape = std::vector<std::string>;

// Stands in for the Dropbox account, which comes with the accounts: signed in, recording uploads.
class RecordingDropbox final : public DropboxAuthorization {
public:
    bool isAuthorized(User&) const override { return true; }
    // Completes before it returns, so a test can read the uploads straight after choosing the menu
    // row.
    void uploadFile(User&, const std::filesystem::path& file, UploadCompletion completion) override
    {
        uploads.push_back(file.filename().string());
        completion(true, std::nullopt);
    }
    // File names without their folders, in the order of the calls.
    std::vector<std::string> uploads;
};

// Adds to the browser fixture the means to read an item menu by its ids and to choose from it.
class DownloadActions : public test::DownloadsBrowserTest {
protected:
    // These hooks outlive a single test. The Dropbox pointer is a bare one to an object owned by
    // the test body, so it must not stay current for the next test.
    void TearDown() override
    {
        DropboxAuthorization::setCurrent(nullptr);
        commandScreenMakers().qrCode = nullptr;
        platform::MailComposer::setCanSendMailForTesting(std::nullopt);
        DownloadsBrowserTest::TearDown();
    }
    Shape itemShape(const std::shared_ptr<Download>& entry)
    {
        return downloadMenuShape(screen().itemMenuEntries(*entry));
    }
    // Taps the row to open its menu, then asks the screen for the same entries to learn at which
    // position the id stands. This relies on both lists being equal, so nothing may change the
    // entry in between. A missing id ends this helper but not the calling test, since ASSERT
    // returns from the function it stands in.
    void chooseFromItemMenu(std::string_view name, std::string_view id)
    {
        tapRow(name);
        auto entries = screen().itemMenuEntries(*entryNamed(*root(), name));
        // The projection compares the id of each entry, so no entry has to be built for the
        // search.
        auto found = std::ranges::find(entries, id, &DownloadMenuEntry::id);
        ASSERT_NE(found, entries.end()) << id;
        chooseMenuRow(static_cast<int>(found - entries.begin()));
    }
    // Returns what the shell command prints on its standard output. The exit status is ignored,
    // and a pipe that cannot be opened gives an empty string.
    static std::string run(const std::string& command)
    {
        std::string output;
        if (auto* pipe = ::popen(command.c_str(), "r")) {
            std::array<char, 256> buffer {};
            // A count of 0 ends the loop; a short read appends just the bytes that came.
            while (auto count = std::fread(buffer.data(), 1, buffer.size(), pipe))
                output.append(buffer.data(), count);
            ::pclose(pipe);
        }
        return output;
    }
};

// The menu is put together from blocks. A finished file gets its opening actions, the editing
// block, the export block and the closing block. A folder has no exports, and an unfinished
// download can be started or stopped and its address passed on, but not renamed.
TEST_F(DownloadActions, TheItemMenuFitsTheEntryAndTheUser)
{
    const Shape closing { "-", "delete", "-", "label" };
    auto with = [](Shape shape, const Shape& tail) {
        shape.insert(shape.end(), tail.begin(), tail.end());
        return shape;
    };
    const Shape edit { "rename", "includeBackup", "zip" };
    // For bundle.zip this gives openInApp, info, -, rename, includeBackup, unzip, -, export, -,
    // delete, -, label.
    auto fileShape = [&](Shape opening, Shape exports, bool unzip = false) {
        Shape shape = opening;
        shape.push_back("-");
        shape.insert(shape.end(), edit.begin(), edit.end());
        // Overwrites the last id, which is still zip at this point, so it has to happen before the
        // next separator is added.
        if (unzip)
            shape.back() = "unzip";
        shape.push_back("-");
        shape.push_back("export");
        shape.insert(shape.end(), exports.begin(), exports.end());
        return with(shape, closing);
    };
    struct Case {
        std::string name;
        // A function and not a finished entry, so the download is made inside the loop, once the
        // screen is open.
        std::function<std::shared_ptr<Download>()> make;
        Shape shape;
    };
    const std::vector<Case> cases {
        { "running", [&] { return runningDownload("run.bin", 1, 10); }, with({ "stop", "-", "copy", "qr" }, closing) },
        { "stopped", [&] { return stoppedDownload("stop.bin"); }, with({ "start", "-", "copy", "qr" }, closing) },
        { "folder", [&] { return subfolder("Folder"); },
            with({ "openfolder", "-", "rename", "includeBackup", "zip" }, closing) },
        { "folder named .zip", [&] { return subfolder("Packed.zip"); },
            with({ "openfolder", "-", "rename", "includeBackup", "zip" }, closing) },
        { "pdf", [&] { return finishedFile("report.pdf"); }, fileShape({ "display", "openInApp", "info" }, {}) },
        { "image", [&] { return finishedFile("photo.png"); },
            fileShape({ "display", "images", "openInApp", "info" }, { "exportAlbum" }) },
        { "audio", [&] { return finishedFile("song.mp3"); }, fileShape({ "display", "openInApp", "info" }, {}) },
        { "archive", [&] { return finishedFile("bundle.zip"); }, fileShape({ "openInApp", "info" }, {}, true) },
        { "unknown type", [&] { return finishedFile("data.qqq"); }, fileShape({ "openInApp", "info" }, {}) },
        { "pass", [&] { return finishedFile("ticket.PKPASS"); }, fileShape({ "openInApp", "info" }, {}) },
        { "bookmarks by name", [&] { return finishedFile("Bookmarks.HTML", "not even html"); },
            with(fileShape({ "display", "openInApp", "info" }, {}), {}) },
    };
    open();
    for (const auto& row : cases) {
        auto entry = row.make();
        auto shape = itemShape(entry);
        if (row.name == "bookmarks by name") {
            EXPECT_NE(std::ranges::find(shape, "book"), shape.end()) << "named like a bookmark file: offered unread";
            continue;
        }
        EXPECT_EQ(shape, row.shape) << row.name;
    }
    auto exported = finishedFile("export.html", "<html>plain page</html>");
    // For an HTML file without a telling name the contents decide. The two exports have similar
    // names and the same extension, and differ in what is written in them.
    auto shape = itemShape(exported);
    EXPECT_EQ(std::ranges::find(shape, "book"), shape.end()) << "an ordinary page is not offered for import";
    // The heading and the list of links below are the bookmark format that browsers export.
    std::string netscapeFile
        = "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<TITLE>Bookmarks</TITLE>\n<H1>Bookmarks</H1>\n<DL><p>\n";
    for (int index = 0; index < 20; ++index)
        netscapeFile += fmt::format("    <DT><A HREF=\"https://example.org/{}\">Page {}</A>\n", index, index);
    netscapeFile += "</DL><p>\n";
    auto netscape = finishedFile("export2.html", netscapeFile);
    shape = itemShape(netscape);
    EXPECT_NE(std::ranges::find(shape, "book"), shape.end()) << "a Netscape bookmark file is";
}

// The kiosk's menu begins with startpage and has neither the entries for viewing a file nor those
// for controlling a transfer. The finished page and the unfinished download are both checked.
TEST_F(DownloadActions, AKioskUserGetsTheFileMenuForEveryEntry)
{
    auto& kiosk = UserManager::shared().addUser(std::make_unique<KioskUser>("Kiosk"));
    platform::MailComposer::setCanSendMailForTesting(true);
    open(&kiosk);
    auto folder = kiosk.downloadManager().rootFolder();
    writeFile(folder->folderURL() / "page.html");
    // The file was written behind the folder's back; the scan turns it into an entry that can be
    // looked up by name.
    folder->scanDirectory();
    auto unfinished
        = Download::makeWithURL(*folder, platform::URL::create("https://x.test/f.bin"), "f.bin", std::nullopt, false);
    folder->addDownload(unfinished, false);
    const Shape expected { "startpage", "-", "info", "-", "rename", "includeBackup", "zip", "-", "export", "-",
        "delete", "-", "label" };
    EXPECT_EQ(downloadMenuShape(screen().itemMenuEntries(*entryNamed(*folder, "page.html"))), expected);
    auto unfinishedShape = downloadMenuShape(screen().itemMenuEntries(*unfinished));
    EXPECT_EQ(unfinishedShape.front(), "startpage") << "no start or stop for the kiosk";
    EXPECT_EQ(std::ranges::find(unfinishedShape, "mail"), unfinishedShape.end());
}

// The limit is 48 * 1024 * 1024 = 50331648 bytes. One byte less is offered for mail, and exactly
// the limit is not.
TEST_F(DownloadActions, MailIsOfferedBelowFortyEightMebibytes)
{
    platform::MailComposer::setCanSendMailForTesting(true);
    // Does nothing, because the test looks at the menu and never chooses the entry.
    downloadsScreenMakers().mailFile = [](User&, const std::filesystem::path&) {};
    open();
    for (auto [size, offered] :
        { std::pair { std::int64_t { 50'331'647 }, true }, std::pair { std::int64_t { 50'331'648 }, false } }) {
        auto name = fmt::format("big{}.bin", size);
        auto entry = finishedFile(name);
        // Sets the length without writing the contents, which keeps a file of 48 MiB quick to
        // make.
        std::filesystem::resize_file(downloads() / name, static_cast<std::uintmax_t>(size));
        // A new entry is built for the same name after the resize, so the size that counts is the
        // present one and not one remembered from the small file.
        auto fresh = Download::makeWithURL(*root(), std::nullopt, name, std::nullopt, false);
        auto shape = itemShape(fresh);
        EXPECT_EQ(std::ranges::find(shape, "mail") != shape.end(), offered) << size;
    }
    platform::MailComposer::setCanSendMailForTesting(false);
    auto shape = itemShape(finishedFile("small.txt"));
    EXPECT_EQ(std::ranges::find(shape, "mail"), shape.end()) << "no mail program, no mail";
}

// One test carries the same files through rename, label, copy and delete, so the order matters:
// b.txt has to exist when a.txt is renamed to it, and it is deleted last.
TEST_F(DownloadActions, ItemActionsReachTheEngine)
{
    finishedFile("a.txt");
    finishedFile("b.txt");
    stoppedDownload("c.bin");
    open();
    user().settings().setValue(platform::Value(true), "requiresDeletePrompt");

    chooseFromItemMenu("a.txt", "rename");
    // Text is typed before Cancel, so an entry that keeps its name shows that the typed text was
    // dropped.
    m_driver->alert()->textFields().front()->setText("c.txt");
    m_driver->chooseAlertAction(localizedString("Cancel"));
    EXPECT_TRUE(entryNamed(*root(), "a.txt")) << "cancelled: the name stays";
    chooseFromItemMenu("a.txt", "rename");
    answerPrompt("b.txt");
    // The name b.txt is taken, so a number goes in before the extension and the existing file is
    // not overwritten.
    EXPECT_TRUE(entryNamed(*root(), "b.2.txt")) << "the next free name";
    EXPECT_TRUE(std::filesystem::exists(downloads() / "b.2.txt"));
    // The new name also has to reach the stored list, so the folder must know that it has
    // something to save.
    EXPECT_TRUE(root()->hasPendingSave());
    // A rename confirmed with the name unchanged leaves the file as it is.
    auto files = [&] {
        std::set<std::string> names;
        for (auto& entry : std::filesystem::directory_iterator(downloads()))
            names.insert(entry.path().filename().string());
        return names;
    };
    auto filesBefore = files();
    chooseFromItemMenu("b.2.txt", "rename");
    answerPrompt("b.2.txt");
    EXPECT_TRUE(entryNamed(*root(), "b.2.txt")) << "the name stays";
    EXPECT_EQ(files(), filesBefore);

    // Choosing the label row by itself brings no colour, so the label has to stay 0.
    chooseFromItemMenu("b.txt", "label");
    auto* label = dynamic_cast<DownloadCell*>(cellAt(rowOf("b.txt")).file() ? &cellAt(rowOf("b.txt")) : nullptr);
    ASSERT_TRUE(label);
    EXPECT_EQ(entryNamed(*root(), "b.txt")->label(), 0) << "no colour chosen: unchanged";
    auto entries = screen().itemMenuEntries(*entryNamed(*root(), "b.txt"));
    // The action is called directly because the colour, 3 here, is an argument that the menu
    // helper cannot give. The label is the last entry of the menu, hence the index size - 1.
    screen().performItemAction(entries, static_cast<int>(entries.size() - 1), 3, entryNamed(*root(), "b.txt"),
        std::static_pointer_cast<DownloadCell>(label->shared_from_this()));
    EXPECT_EQ(entryNamed(*root(), "b.txt")->label(), 3);

    chooseFromItemMenu("c.bin", "copy");
    // Copying an unfinished download gives its web address, since there is no finished file to
    // copy.
    EXPECT_EQ(platform::Pasteboard::general().url(), "https://x.test/c.bin");

    chooseFromItemMenu("b.txt", "delete");
    ASSERT_TRUE(m_driver->alert()) << "the single entry's delete asks too when the user wants it";
    m_driver->chooseAlertAction(localizedString("Cancel"));
    EXPECT_TRUE(entryNamed(*root(), "b.txt"));
    // The same action is repeated with the prompt switched off: no alert appears, and both the
    // entry and the file are gone straight away.
    user().settings().setValue(platform::Value(false), "requiresDeletePrompt");
    chooseFromItemMenu("b.txt", "delete");
    EXPECT_FALSE(m_driver->alert());
    EXPECT_FALSE(entryNamed(*root(), "b.txt"));
    EXPECT_FALSE(std::filesystem::exists(downloads() / "b.txt"));
}

TEST_F(DownloadActions, AFilterListAmongTheDownloadsIsImported)
{
    finishedFile("list.txt", "[Adblock Plus 2.0]\n||ads.example^\n");
    open();
    chooseFromItemMenu("list.txt", "filter");
    // The list is read, its rules written and compiled on workers, one step after another.
    EXPECT_TRUE(test::runUntil([&] {
        return std::ranges::any_of(
            m_notifications.added, [](const auto& request) { return request.body == localizedString("ImportSuccessful"); });
    }));
    EXPECT_FALSE(m_driver->alert()) << "no failure to report";
}

// One QR code screen is used for all four places a picture can go: the downloads, the pasteboard,
// the share menu and the album. Each is checked by its own trace, so the saves do not disturb one
// another.
TEST_F(DownloadActions, TheQRCodeOfTheAddressIsSavedAmongTheDownloadsCopiedOrShared)
{
    // Puts the real screen behind the hook, so that the save handler it is given is the one from
    // the downloads screen.
    commandScreenMakers().qrCode = [](User& user, std::string text, CommandScreenMakers::SaveImageHandler save) {
        return std::make_shared<QRCodeGeneratorViewController>(user, std::move(text), std::move(save));
    };
    stoppedDownload("report.pdf");
    open();
    chooseFromItemMenu("report.pdf", "qr");
    auto* presented = m_driver->presented();
    // The screen may come wrapped in a navigation controller; its top screen is then the one of
    // interest.
    if (auto* navigation = dynamic_cast<platform::NavigationController*>(presented))
        presented = navigation->topViewController();
    auto* code = dynamic_cast<QRCodeGeneratorViewController*>(presented);
    ASSERT_TRUE(code) << "the QR code opens";
    EXPECT_EQ(code->text(), "https://x.test/report.pdf");

    code->save(ToolbarItemType::savePhotoDownloads);
    settle();
    // The picture is named after the download: report.pdf loses its extension and gains .QR.png.
    auto saved = entryNamed(*root(), "report.QR.png");
    ASSERT_TRUE(saved) << "a new entry of the shown folder";
    auto picture = platform::readFile(downloads() / "report.QR.png");
    ASSERT_TRUE(picture);
    // The bytes 0x89 and PNG open the signature of the format. The hex escape ends before the P,
    // which is no hex digit.
    EXPECT_TRUE(std::string(picture->begin(), picture->end()).starts_with("\x89PNG"));

    // Emptied first, so that the one item counted below comes from this save.
    platform::Pasteboard::general().clear();
    code->save(ToolbarItemType::savePhotoClipboard);
    settle();
    ASSERT_EQ(platform::Pasteboard::general().items().size(), 1u) << "the picture itself, not a menu";
    EXPECT_TRUE(platform::Pasteboard::general().items()[0].contains(std::string(platform::kTypePNG)));

    code->save(ToolbarItemType::sharesheet);
    settle();
    auto rows = m_driver->visibleRowTexts();
    EXPECT_NE(std::ranges::find(rows, localizedString("SaveInDownloads")), rows.end())
        << "the share menu of the picture";

    // The album is the Pictures folder that the desktop's user folders name.
    test::ScopedEnvironment environment;
    // The desktop's folder settings live in this file below XDG_CONFIG_HOME. Naming a folder
    // inside the test root keeps the picture out of the person's own album.
    writeFile(m_root / "config" / "user-dirs.dirs", "XDG_PICTURES_DIR=\"" + (m_root / "Pictures").string() + "\"\n");
    environment.set("XDG_CONFIG_HOME", (m_root / "config").string());
    code->save(ToolbarItemType::savePhotoAlbum);
    // The workers have to finish before the run loop is settled, because what they hand back is
    // delivered there.
    platform::WorkerPool::shared().waitUntilIdle();
    settle();
    std::error_code error;
    // With an error code a missing folder gives an end iterator instead of an exception, so the
    // count is 0 and the expectation fails plainly.
    auto pictures = std::filesystem::directory_iterator(m_root / "Pictures", error);
    EXPECT_EQ(std::distance(pictures, std::filesystem::directory_iterator()), 1) << "the picture in the album";

    // A save that comes after the downloads screen has gone stores nothing.
    auto held = std::static_pointer_cast<QRCodeGeneratorViewController>(code->shared_from_this());
    m_driver.reset();
    m_navigation.reset();
    m_screen.reset();
    held->save(ToolbarItemType::savePhotoDownloads);
    test::settle();
    // The name report.QR.png is taken, so a second picture would have been given this numbered
    // one.
    EXPECT_FALSE(entryNamed(*root(), "report.QR.2.png"));
}

// First a kiosk user makes a file the home page, then an ordinary user opens the information
// sheet. The screen is opened a second time for the second user.
TEST_F(DownloadActions, TheStartPageAndTheInformationSheet)
{
    auto& kiosk = UserManager::shared().addUser(std::make_unique<KioskUser>("Kiosk"));
    auto kioskRoot = kiosk.downloadManager().rootFolder();
    writeFile(kioskRoot->folderURL() / "start.html");
    kioskRoot->scanDirectory();
    open(&kiosk);
    screen().tableView().userTapRow({ 0, 0 });
    settle();
    // Row 0 is startpage, the first entry in a kiosk's menu.
    chooseMenuRow(0);
    auto home = kiosk.settings().stringForKey("homePage").value_or("");
    EXPECT_TRUE(home.starts_with("file://") && home.ends_with("start.html")) << home;

    finishedFile("home.html");
    open();

    chooseFromItemMenu("home.html", "info");
    auto* presented = m_driver->presented();
    if (auto* navigation = dynamic_cast<platform::NavigationController*>(presented))
        presented = navigation->topViewController();
    auto* sheet = dynamic_cast<FileInfoViewController*>(presented);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->title(), "home.html");
    // The sheet opens before the checksums are ready. They come from a worker and are delivered by
    // the run loop, so both waits are needed before the sections are read.
    platform::WorkerPool::shared().waitUntilIdle();
    settle();
    // One section describes the file and one holds the checksums.
    ASSERT_EQ(sheet->plist().size(), 2u);
    auto checksums = *sheet->plist()[1].dictionary();
    auto rows = *platform::find(checksums, "values")->array();
    EXPECT_EQ(rows.size(), 3u) << "filled in when the worker is done";
    EXPECT_EQ(m_driver->sectionHeaders(), (std::vector { localizedString("File"), localizedString("Checksums") }));
    auto shown = m_driver->visibleRowTexts();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.front(), localizedString("name"));
    EXPECT_EQ(shown.size(), 10u) << "seven rows about the file, three checksums";
}

// The selection mixes a picture, another finished file, a folder and a stopped download. An entry
// is offered when some of the selection fits it, and then acts on that part alone.
TEST_F(DownloadActions, TheSelectionMenuAndItsExports)
{
    auto dropbox = std::make_unique<RecordingDropbox>();
    DropboxAuthorization::setCurrent(dropbox.get());
    // Both settings and an account that is signed in are needed before the Dropbox entry shows.
    user().settings().setValue(platform::Value(true), "dropboxEnabled");
    user().settings().setValue(platform::Value(true), "userHasDropboxOption");
    finishedFile("photo.jpg");
    finishedFile("ticket.pkpass");
    subfolder("Folder");
    stoppedDownload("partial.bin");
    open();
    screen().setEditing(true, false);
    settle();
    // With nothing selected there is nothing to act on, so selecting is all that is offered.
    EXPECT_EQ(downloadMenuShape(screen().selectionMenuEntries({})), (Shape { "all", "none" }));

    selectRows({ "photo.jpg", "ticket.pkpass", "Folder", "partial.bin" });
    // While editing, a tap on a selected row opens the menu for the whole selection.
    tapRow("photo.jpg");
    auto shape = downloadMenuShape(screen().selectionMenuEntries(screen().selectedRows()));
    EXPECT_NE(std::ranges::find(shape, "exportAlbum"), shape.end());
    EXPECT_EQ(std::ranges::find(shape, "exportWallet"), shape.end()) << "no wallet on the desktop";
    ASSERT_NE(std::ranges::find(shape, "exportDropbox"), shape.end());
    // The position in the list of ids serves as the row number, separators included.
    chooseMenuRow(static_cast<int>(std::ranges::find(shape, "exportDropbox") - shape.begin()));
    // The order of the uploads is not part of the check, so they are sorted before the comparison.
    std::ranges::sort(dropbox->uploads);
    EXPECT_EQ(dropbox->uploads, (Shape { "photo.jpg", "ticket.pkpass" })) << "finished files only";

    // Opens the menu again for the same selection; the positions in the earlier list still hold.
    tapRow("photo.jpg");
    chooseMenuRow(static_cast<int>(std::ranges::find(shape, "label") - shape.begin()));
    EXPECT_EQ(entryNamed(*root(), "photo.jpg")->label(), 0) << "no colour: nothing changes";

    // A colour chosen for the selection shows on each of its rows at once.
    auto rows = screen().selectedRows();
    std::vector<std::shared_ptr<Download>> selected;
    // A table row is used directly as the index into the folder's files.
    for (int row : rows)
        selected.push_back(screen().folder()->files()[static_cast<std::size_t>(row)]);
    auto entries = screen().selectionMenuEntries(rows);
    auto label = std::ranges::find(entries, "label", &DownloadMenuEntry::id);
    // Called directly with colour 4, because choosing the menu row alone carries no colour, as the
    // check before shows. The label changes for the folder and the stopped download too.
    screen().performSelectionAction(entries, static_cast<int>(label - entries.begin()), 4, rows, selected,
        std::static_pointer_cast<DownloadCell>(cellAt(rowOf("photo.jpg")).shared_from_this()));
    // Reads the cells on the screen and not the entries, so a colour that was stored but not drawn
    // would fail.
    for (int row : rows)
        EXPECT_EQ(cellAt(row).iconView()->tintColor(), colorLabelColor(4)) << "row " << row;
}

// describe() is called without opening the sheet. An entry that is not a finished file gets its
// name and one more row: the number of files, the status or the error.
TEST_F(DownloadActions, TheInformationSheetDescribesEachKindOfEntry)
{
    // Flattens all sections into pairs of title and value, in order, so a whole sheet can be
    // compared in one expression. It needs text under both keys of every row.
    auto rowsOf = [](const platform::Array& plist) {
        std::vector<std::pair<std::string, std::string>> rows;
        for (const auto& section : plist) {
            for (const auto& row : *platform::find(*section.dictionary(), "values")->array()) {
                rows.emplace_back(std::string(platform::find(*row.dictionary(), "title")->stringValue()),
                    std::string(platform::find(*row.dictionary(), "value")->stringValue()));
            }
        }
        return rows;
    };
    using Rows = std::vector<std::pair<std::string, std::string>>;
    auto folder = subfolder("Three", { "a", "b", "c" });
    DownloadFolder::open(&user(), downloads() / "Three", true)->markModified(false, true);
    EXPECT_EQ(rowsOf(FileInfoViewController::describe(*folder)),
        (Rows { { "name", "Three" }, { "Folder", "3 " + localizedString("files") } }));
    EXPECT_EQ(rowsOf(FileInfoViewController::describe(*stoppedDownload("s.bin"))),
        (Rows { { "name", "s.bin" }, { "status", localizedString("DownloadStopped") } }));
    EXPECT_EQ(rowsOf(FileInfoViewController::describe(*runningDownload("r.bin", 1, 2))),
        (Rows { { "name", "r.bin" }, { "status", "Downloading" } }));
    auto failed = stoppedDownload("f.bin");
    // The first argument is the error text. It takes the place of the status row that a stopped
    // download has.
    failed->finish("Server gone", std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    EXPECT_EQ(
        rowsOf(FileInfoViewController::describe(*failed)), (Rows { { "name", "f.bin" }, { "error", "Server gone" } }));
    auto report = rowsOf(FileInfoViewController::describe(*finishedFile("report.pdf")));
    // These are the seven rows of a finished file. This one was made locally and has no web
    // address, so its url row is there but empty.
    ASSERT_EQ(report.size(), 7u);
    EXPECT_EQ(report[4], (std::pair<std::string, std::string> { "mime", "pdf" }));
    EXPECT_EQ(report[5], (std::pair<std::string, std::string> { "url", "" }));
}

// The system's own tools serve as the reference, so the digests do not have to be written into the
// test.
TEST_F(DownloadActions, ChecksumsMatchTheSystemToolsAndAnUnreadableFileSaysSo)
{
    std::string contents;
    // 3 * 1024 * 1024 + 17 = 3145745 bytes. The 17 extra bytes leave a last block that is not full
    // when the file is read in pieces of a power of two, which is where a digest easily goes
    // wrong.
    contents.reserve(3 * 1024 * 1024 + 17);
    for (std::size_t index = 0; index < 3 * 1024 * 1024 + 17; ++index)
        contents.push_back(static_cast<char>((index * 7919) % 251));
    auto file = downloads() / "large.bin";
    writeFile(file, contents);
    auto section = FileInfoViewController::checksumSection(file);
    auto rows = *platform::find(section, "values")->array();
    ASSERT_EQ(rows.size(), 3u);
    for (auto [index, tool] : { std::pair { 0, "md5sum" }, std::pair { 1, "sha1sum" }, std::pair { 2, "sha256sum" } }) {
        // The path stands in single quotes so that the shell takes it as one word.
        auto expected = run(fmt::format("{} '{}'", tool, file.string())).substr(0, std::string::npos);
        // The tools print the digest, blanks and then the file name; everything from the first
        // blank on is cut off.
        expected = expected.substr(0, expected.find(' '));
        std::string shown(platform::find(*rows[static_cast<std::size_t>(index)].dictionary(), "value")->stringValue());
        std::string compact;
        for (char character : shown) {
            // Brings the shown text into the tools' form by dropping the blanks and lowering the
            // case. The cast is needed because tolower() is undefined for negative characters.
            if (character != ' ')
                compact.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(character))));
        }
        EXPECT_EQ(compact, expected) << tool;
        // An MD5 digest has 32 digits, so 16 pairs and 15 blanks: 32 / 2 * 3 - 1 = 47 characters.
        EXPECT_EQ(shown.size(), expected.size() / 2 * 3 - 1) << "upper-case pairs separated by single blanks";
    }
    writeFile(downloads() / "empty.bin", "");
    auto empty = FileInfoViewController::checksumSection(downloads() / "empty.bin");
    auto sha = std::string(
        platform::find(*(*platform::find(empty, "values")->array())[2].dictionary(), "value")->stringValue());
    // An empty file still has a digest, the well-known SHA-256 of no bytes, and must not be
    // mistaken for an unreadable one.
    EXPECT_TRUE(sha.starts_with("E3 B0 C4 42 98 FC")) << sha;

    auto missing = FileInfoViewController::checksumSection(downloads() / "missing.bin");
    auto missingRows = *platform::find(missing, "values")->array();
    ASSERT_EQ(missingRows.size(), 1u) << "no digests of no data";
    EXPECT_EQ(platform::find(*missingRows[0].dictionary(), "title")->stringValue(), "error");
}

// Selecting all and none goes through the menu; the other actions then show that a selection is
// narrowed to what each can use.
TEST_F(DownloadActions, TheSelectionMenuSelectsAndSharesOrPutsInTheAlbumOnlyWhatFits)
{
    // Has the bytes of a real picture, because this file is put in the album further down.
    writeFile(downloads() / "photo.png", readText(test::fixturesDirectory() / "downloads" / "small.png"));
    finishedFile("notes.txt");
    subfolder("Folder");
    stoppedDownload("partial.bin");
    open();
    screen().setEditing(true, false);
    settle();
    selectRows({ "notes.txt" });
    tapRow("notes.txt");
    chooseMenuEntry("SelectAll");
    // Four entries were made above, so the folder and the unfinished download are selected as
    // well.
    EXPECT_EQ(screen().selectedRows().size(), 4u);
    tapRow("notes.txt");
    chooseMenuEntry("DeselectAll");
    EXPECT_TRUE(screen().selectedRows().empty());

    selectRows({ "notes.txt", "Folder" });
    auto shape = downloadMenuShape(screen().selectionMenuEntries(screen().selectedRows()));
    EXPECT_EQ(std::ranges::find(shape, "exportAlbum"), shape.end()) << "no picture, no album";

    // Sharing takes the finished files only: the folder and the unfinished download have none.
    selectRows({ "photo.png", "notes.txt", "Folder", "partial.bin" });
    tapRow("notes.txt");
    chooseMenuEntry("Sharing");
    // Sharing opens a second menu, and Copy is chosen there.
    chooseMenuEntry("Copy");
    auto copied = platform::Pasteboard::general().strings();
    // Sorted because the order on the pasteboard is not what is tested; notes.txt then comes
    // before photo.png.
    std::ranges::sort(copied);
    EXPECT_EQ(copied,
        (std::vector<std::string> {
            platform::URL::fileURLWithPath((downloads() / "notes.txt").string()).absoluteString(),
            platform::URL::fileURLWithPath((downloads() / "photo.png").string()).absoluteString() }));

    // The album takes the pictures of the selection.
    test::ScopedEnvironment environment;
    writeFile(m_root / "config" / "user-dirs.dirs", "XDG_PICTURES_DIR=\"" + (m_root / "Pictures").string() + "\"\n");
    environment.set("XDG_CONFIG_HOME", (m_root / "config").string());
    // A text file is selected along with the picture, so the single .png below shows that it was
    // left out.
    selectRows({ "photo.png", "notes.txt" });
    tapRow("notes.txt");
    chooseMenuEntry("ExportAlbum");
    platform::WorkerPool::shared().waitUntilIdle();
    settle();
    std::vector<std::string> album;
    std::error_code error;
    for (const auto& item : std::filesystem::directory_iterator(m_root / "Pictures", error))
        album.push_back(item.path().extension().string());
    // Compares extensions and not names, so the name a picture gets in the album is left open.
    EXPECT_EQ(album, std::vector<std::string> { ".png" });
}

// Each service needs a usable account and its switch. The cases take away one condition at a time,
// so that neither can be enough alone.
TEST_F(DownloadActions, DropboxAndWebDAVAreOfferedOnlyWhenSignedInAndSwitchedOn)
{
    auto dropbox = std::make_unique<RecordingDropbox>();
    user().settings().setValue(platform::Value(true), "userHasDropboxOption");
    user().settings().setValue(platform::Value(true), "userHasWebDAVOption");
    auto file = finishedFile("a.txt");
    open();
    // Builds the menu anew for each question, so a change of setting or account shows in the next
    // answer.
    auto offered = [&](std::string_view id) {
        auto shape = itemShape(file);
        return std::ranges::find(shape, id) != shape.end();
    };
    DropboxAuthorization::setCurrent(dropbox.get());
    user().settings().setValue(platform::Value(false), "dropboxEnabled");
    EXPECT_FALSE(offered("exportDropbox")) << "signed in, switched off";
    DropboxAuthorization::setCurrent(nullptr);
    user().settings().setValue(platform::Value(true), "dropboxEnabled");
    EXPECT_FALSE(offered("exportDropbox")) << "switched on, not signed in";
    // The switch is still on from the step before, so the account is now all that was lacking.
    DropboxAuthorization::setCurrent(dropbox.get());
    EXPECT_TRUE(offered("exportDropbox"));

    user().settings().setValue(platform::Value(true), "webDavEnabled");
    EXPECT_FALSE(offered("exportWebDAV")) << "switched on without an account";
    user().settings().setValue(platform::Value("https://dav.example"), WebDAVAccount::kServerKey);
    // The server was set under its own key above; together with the name and password it makes the
    // account complete.
    user().webdavAccount().setSettings(platform::Dictionary { { "name", "joe" }, { "password", "pw" } });
    EXPECT_TRUE(offered("exportWebDAV"));
    user().settings().setValue(platform::Value(false), "webDavEnabled");
    EXPECT_FALSE(offered("exportWebDAV")) << "an account, switched off";
}

// The information entry is offered to a kiosk user for an unfinished download, so the sheet has to
// cope with a file that is not there.
TEST_F(DownloadActions, TheInformationOfADownloadThatHasNotFinishedHasNoChecksums)
{
    auto& kiosk = UserManager::shared().addUser(std::make_unique<KioskUser>("Kiosk"));
    auto folder = kiosk.downloadManager().rootFolder();
    auto unfinished
        = Download::makeWithURL(*folder, platform::URL::create("https://x.test/f.bin"), "f.bin", std::nullopt, false);
    folder->addDownload(unfinished, false);
    open(&kiosk);
    screen().tableView().userTapRow({ 0, 0 });
    settle();
    auto entries = screen().itemMenuEntries(*unfinished);
    auto info = std::ranges::find(entries, "info", &DownloadMenuEntry::id);
    ASSERT_NE(info, entries.end());
    chooseMenuRow(static_cast<int>(info - entries.begin()));
    auto* presented = m_driver->presented();
    if (auto* navigation = dynamic_cast<platform::NavigationController*>(presented))
        presented = navigation->topViewController();
    auto* sheet = dynamic_cast<FileInfoViewController*>(presented);
    ASSERT_TRUE(sheet);
    // Waiting although no checksums are expected gives a wrongly started worker time to add its
    // section.
    platform::WorkerPool::shared().waitUntilIdle();
    settle();
    EXPECT_EQ(sheet->plist().size(), 1u) << "no file to sum up";
}

// "Open with" on a private desktop: two programs take text files, the viewer is the default; each
// program is a script that writes the file it was given next to itself. GLib reads the XDG
// folders once per process, so the suite sets them before anything asks.
class DownloadOpenWith : public DownloadActions {
protected:
    // Runs once, ahead of the first test of this suite. The folders, programs and database files
    // stay the same for all its tests.
    static void SetUpTestSuite()
    {
        s_desktop = std::make_unique<test::TemporaryFolder>("vu-open-with");
        s_environment = std::make_unique<test::ScopedEnvironment>();
        // All four variables are replaced, the system-wide ones too, so that programs installed on
        // the machine cannot appear in the menu.
        for (auto [variable, folder] : { std::pair { "XDG_DATA_HOME", "data" }, { "XDG_DATA_DIRS", "system" },
                 { "XDG_CONFIG_HOME", "config" }, { "XDG_CONFIG_DIRS", "system-config" } })
            s_environment->set(variable, (*s_desktop / folder).string());
        for (auto [entry, name] : { std::pair { "vu-viewer", "Text Viewer" }, { "vu-editor", "Text Editor" } }) {
            auto program = *s_desktop / entry;
            // The script leaves the path it was given in a file named after itself. printf adds no
            // line break, so the contents equal the path exactly.
            test::writeFile(program, fmt::format("#!/bin/sh\nprintf '%s' \"$1\" > '{}.opened'\n", program.string()));
            // Without the right to execute, the script could not be started.
            std::filesystem::permissions(program, std::filesystem::perms::owner_all);
            // The %f in the command line is where the desktop puts the path of the single file to
            // open.
            test::writeFile(*s_desktop / "data/applications" / (std::string(entry) + ".desktop"),
                fmt::format("[Desktop Entry]\nType=Application\nName={}\nExec={} %f\nMimeType=text/plain;\n", name,
                    program.string()));
        }
        // What the desktop's database tool writes for the entries' types, and the person's default.
        test::writeFile(*s_desktop / "data/applications/mimeinfo.cache",
            "[MIME Cache]\ntext/plain=vu-editor.desktop;vu-viewer.desktop;\n");
        // The cache above lists the editor first while this names the viewer as the default, so
        // the order in the menu shows which of the two was followed.
        test::writeFile(*s_desktop / "config/mimeapps.list", "[Default Applications]\ntext/plain=vu-viewer.desktop\n");
    }
    // The environment goes before the folder that its variables point to.
    static void TearDownTestSuite()
    {
        s_environment.reset();
        s_desktop.reset();
    }
    void SetUp() override
    {
        // Compares the folder GLib remembers with the one set above. If they differ, the menu
        // would list the machine's own programs, so the test is skipped before anything is set up.
        if (g_get_user_data_dir() != (*s_desktop / "data").string())
            GTEST_SKIP() << "GLib read the XDG folders before this suite; run it alone (ctest runs each suite alone)";
        DownloadActions::SetUp();
    }
    static std::filesystem::path opened(std::string_view program) { return *s_desktop / (std::string(program) + ".opened"); }

    // Static because the suite's set-up runs without a fixture object; pointers let it choose when
    // they are made and released.
    static inline std::unique_ptr<test::TemporaryFolder> s_desktop;
    static inline std::unique_ptr<test::ScopedEnvironment> s_environment;
};

// Each program is chosen once, and the file it leaves shows that it ran and which path it
// received.
TEST_F(DownloadOpenWith, TheFileOpensInTheProgramChosenAmongThoseForItsType)
{
    finishedFile("notes.txt", "some words\n");
    open();
    chooseFromItemMenu("notes.txt", "openInApp");
    EXPECT_EQ(menuTitles(), (Shape { localizedFormat("OpenIn#", "Text Viewer"), localizedFormat("OpenIn#", "Text Editor") }))
        << "the desktop's default first";

    chooseMenuRow(0);
    auto path = (downloads() / "notes.txt").string();
    // The program runs as a process of its own, so its file appears some time after the choice and
    // has to be waited for.
    EXPECT_TRUE(test::runUntil([&] { return test::readFile(opened("vu-viewer")) == path; }));
    EXPECT_FALSE(std::filesystem::exists(opened("vu-editor")));

    // Choosing the viewer has not changed the order, so the editor is still at row 1.
    chooseFromItemMenu("notes.txt", "openInApp");
    chooseMenuRow(1);
    EXPECT_TRUE(test::runUntil([&] { return test::readFile(opened("vu-editor")) == path; }));
    EXPECT_FALSE(m_driver->alert());
}

TEST_F(DownloadOpenWith, AFileNoProgramTakesIsOfferedToTheShareMenu)
{
    // The length is given because the first byte is zero; without it the string would end there
    // and the file would be empty.
    finishedFile("blob.qqq", std::string("\x00\x01\x02\xff", 4));
    open();
    chooseFromItemMenu("blob.qqq", "openInApp");
    auto rows = menuTitles();
    EXPECT_NE(std::ranges::find(rows, localizedString("Copy")), rows.end()) << "the share menu of the file";
}

} // namespace
