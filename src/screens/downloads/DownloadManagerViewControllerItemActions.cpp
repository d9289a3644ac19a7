/*
 * Decides what the menu of one downloads entry offers and carries out what was chosen. The entry's
 * kind, state, file type and the user's settings yield a list of items with text ids; the popup
 * reports an index, and the same captured list turns it back into an id that picks the action.
 * Longer actions have their own methods, which work on the file's path or on the entry itself.
 * Callbacks that may run after the screen has closed look it up through a weak anchor, while
 * holding the entry strongly. Changes to the name or label also mark the shown folder as modified.
 */
#include "screens/downloads/DownloadManagerViewController.h"

#include "users/ContainerFilePaths.h"
#include "foundation/url/WebURL.h"
#include "models/tabs/shell/ShellPane.h"
#include "models/bookmarks/NetscapeBookmarkFile.h"
#include "ui/shell/TabServices.h"
#include "models/downloads/PageSaving.h"
#include "screens/share/ShareSheet.h"
#include "ui/shell/CommandScreenMakers.h"
#include "ui/menus/PopupMenuController.h"
#include "commands/DropboxAuthorization.h"
#include "models/downloads/DocumentPicker.h"
#include "models/downloads/Download.h"
#include "models/downloads/DownloadFolder.h"
#include "models/downloads/DownloadManager.h"
#include "screens/downloads/DownloadCell.h"
#include "screens/downloads/DownloadsInterface.h"
#include "screens/downloads/FileInfoViewController.h"
#include "foundation/locale/LocalizedString.h"
#include "users/WebDAVAccount.h"
#include "foundation/text/FileTypes.h"
#include "models/loading/CertificateManager.h"
#include "models/loading/LoadingStores.h"
#include "platform/foundation/ASCIIText.h"
#include "platform/foundation/FileSystem.h"
#include "platform/services/FileApplications.h"
#include "platform/services/MailComposer.h"
#include "platform/ui/Pasteboard.h"
#include "foundation/storage/FileHelpers.h"
#include "ui/controls/AlertController.h"
#include "ui/tables/ViewControllerPresentation.h"
#include "users/Settings.h"
#include "users/User.h"
#include "users/UserServices.h"

namespace vu {

namespace {

    // Mail attachments stay below 48 MiB.
    constexpr std::int64_t kLargestMailedFile = 48 * 1024 * 1024 - 1;

    // The search is case-sensitive, so callers lower-case file names before they ask; MIME types
    // are searched as they come from the lookup.
    bool containsText(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

    // The prefix test accepts both http and https in any letter case. An entry without an address,
    // or an address without a scheme, has no web source and so gets no copy or QR items.
    bool hasWebSource(const Download& entry)
    {
        return entry.url() && platform::asciiLowercased(entry.url()->scheme().value_or("")).starts_with("http");
    }

} // namespace

// There are three menu shapes, tested in this order: a folder, an unfinished download, a finished
// file. The first two return early, so the file checks further down run on neither of them, except
// that kiosk mode gives an unfinished download the file menu too. The ids pushed here must match
// the strings tested in performItemAction, since an id without a branch there does nothing when
// chosen.
std::vector<DownloadMenuEntry> DownloadManagerViewController::itemMenuEntries(Download& entry)
{
    auto* user = this->user();
    bool kiosk = isKiosk();
    auto file = fileURL(entry);
    auto extension = pathExtensionOf(file);
    auto lowerExtension = platform::asciiLowercased(extension);
    auto mime = mimeTypeForExtension(extension);
    std::vector<DownloadMenuEntry> entries;
    auto separator = [&] { entries.push_back(DownloadMenuEntry::separator()); };
    // Shared by folders and files. The lambdas capture by reference and run before this method
    // returns, so file, mime and entries are still alive when they are used.
    auto editGroup = [&] {
        entries.push_back({ "Rename", "highlighter", "rename" });
        // The present flag of the file decides which one of the two opposite items appears, so the
        // menu works as a switch.
        if (isIncludedInBackup(file))
            entries.push_back({ "ExcludeFromBackup", "xmark.seal", "excludeBackup" });
        else
            entries.push_back({ "IncludeInBackup", "checkmark.seal", "includeBackup" });
        // The folder test comes first because the MIME type is derived from the name alone: a
        // folder called photos.zip is offered packing, while a file called photos.zip is offered
        // unpacking.
        if (entry.isFolder() || !containsText(mime, "zip"))
            entries.push_back({ "ZipFile", "archivebox", "zip" });
        else
            entries.push_back({ "UnzipFile", "archivebox", "unzip" });
    };
    // The separator belongs to the group, so an entry without a web address doesn't leave two
    // separators in a row before the closing group.
    auto addressGroup = [&] {
        if (!hasWebSource(entry))
            return;
        separator();
        entries.push_back({ "CopyAddress", "doc.on.doc", "copy" });
        entries.push_back({ "QRCode", "qrcode", "qr" });
    };
    // Ends each of the three menu shapes. Label is the one item here for which performItemAction
    // reads the chosen option besides the index.
    auto closingGroup = [&] {
        separator();
        entries.push_back({ "Delete", "trash", "delete" });
        separator();
        entries.push_back({ "Label", "tag", "label", true });
    };

    if (entry.isFolder()) {
        entries.push_back({ "OpenFolder", "eye", "openfolder" });
        separator();
        editGroup();
        closingGroup();
        return entries;
    }
    // In kiosk mode this branch is skipped, so an unfinished download can't be started, stopped or
    // labelled from a short menu there; it falls through to the kiosk items below.
    if (!entry.isDownloadFinished() && !kiosk) {
        if (entry.isRunning())
            entries.push_back({ "StopDownload", "stop.circle", "stop" });
        else
            entries.push_back({ "StartDownload", "play.circle", "start" });
        addressGroup();
        closingGroup();
        return entries;
    }
    // Computed once because it decides three items: displaying, the image browser and the photo
    // album export.
    bool isImage = containsText(mime, "image");
    if (kiosk) {
        entries.push_back({ "SetStartPage", "house", "startpage" });
        separator();
        entries.push_back({ "Information", "info.circle", "info" });
    } else {
        // The web archive test uses the lower-cased extension, so page.WEBARCHIVE passes as well.
        // The file type helpers receive the extension as it is written in the name.
        bool canDisplay = isTextualFileExtension(extension) || isImage || isVideoFileExtension(extension)
            || containsText(mime, "audio") || lowerExtension == "webarchive";
        if (canDisplay)
            entries.push_back({ "DisplayFile", "eye", "display" });
        if (isImage)
            entries.push_back({ "ImageBrowser", "photo.on.rectangle.angled", "images" });
        entries.push_back({ "OpenInApp", "app", "openInApp" });
        entries.push_back({ "Information", "info.circle", "info" });
    }
    separator();
    editGroup();
    separator();
    entries.push_back({ "Export", "square.and.arrow.up", "export" });
    if (isDropboxAvailable(user))
        entries.push_back({ "ExportDropbox", "square.and.arrow.up", "exportDropbox" });
    if (isWebDAVAvailable(user))
        entries.push_back({ "ExportWebDAV", "square.and.arrow.up", "exportWebDAV" });
    if (isImage || isVideoFileExtension(extension))
        entries.push_back({ "ExportAlbum", "photo.on.rectangle", "exportAlbum" });
    // Wallet passes have no counterpart on the desktop: "ExportWallet" is never offered.
    bool mayMail = user && user->settings().userHasShareOption() && !kiosk && platform::MailComposer::canSendMail()
        && downloadsScreenMakers().mailFile;
    // The limit is 50331647 bytes, one less than 48 MiB: a file of exactly 50331648 bytes isn't
    // offered for mailing.
    if (mayMail && entry.fileAttributes().size <= kLargestMailedFile)
        entries.push_back({ "SharingByMail", "envelope", "mail" });
    auto lowerName = platform::asciiLowercased(entry.name());
    // A lower-cased name is enough on its own: Bookmarks_2.HTML contains both "bookmark" and
    // ".htm" and is accepted without opening the file.
    bool isBookmarkFile = containsText(lowerName, "bookmark") && containsText(lowerName, ".htm");
    if (!isBookmarkFile) {
        // Reading the whole file is the costly way, so it is left for names that did not match. A
        // file that can't be read gives no contents and counts as no bookmark file.
        auto contents = platform::readFile(file);
        isBookmarkFile = contents && isNetscapeBookmarkFile(std::span<const std::uint8_t>(*contents));
    }
    if (isBookmarkFile) {
        separator();
        entries.push_back({ "ImportBookmarks", "book", "book" });
    }
    // This test and the certificate test are independent of the bookmark test, so one file may get
    // several import items, each behind its own separator.
    if (TabServices::current().isFilterListFile(platform::URL::fileURLWithPath(file.string()))) {
        separator();
        entries.push_back({ "ImportFilter", "checkmark.shield", "filter" });
    }
    if (CertificateManager::isCertificateFile(file)) {
        separator();
        entries.push_back({ "ImportCertificate", "lock", "certificate" });
    }
    addressGroup();
    closingGroup();
    return entries;
}

// The row is turned into an entry once, before the menu opens. The callback keeps the entry
// instead of the row, so a list that is sorted or changed while the menu is open can't redirect
// the action to a neighbour.
void DownloadManagerViewController::showItemMenu(DownloadCell& cell, int row)
{
    auto entry = entryAt(row);
    if (!entry)
        return;
    auto entries = itemMenuEntries(*entry);
    // The callback owns a reference to the cell, because the table may drop it during a reload
    // while the menu is still open and performItemAction dereferences it.
    auto heldCell = std::static_pointer_cast<DownloadCell>(cell.shared_from_this());
    PopupMenuController::present(downloadMenuItems(entries), std::nullopt, std::nullopt, std::nullopt,
        std::static_pointer_cast<platform::View>(heldCell), std::nullopt, *this, -1,
        [weak = weakSelf(), entries, entry, heldCell](int index, std::optional<int> option) {
            // When the screen has been destroyed in the meantime the anchor no longer locks, and
            // the choice is dropped.
            if (auto* screen = DownloadManagerViewController::screen(weak))
                screen->performItemAction(entries, index, option, entry, heldCell);
        });
}

// The index counts separators too, so it must refer to the very list the menu was built from. An
// index out of range or a null entry is ignored. The cell must not be null, since several branches
// dereference it without a test.
void DownloadManagerViewController::performItemAction(const std::vector<DownloadMenuEntry>& entries, int index,
    std::optional<int> option, const std::shared_ptr<Download>& entry, const std::shared_ptr<DownloadCell>& cell)
{
    if (index < 0 || static_cast<std::size_t>(index) >= entries.size() || !entry)
        return;
    const auto& id = entries[static_cast<std::size_t>(index)].id;
    auto* user = this->user();
    auto file = fileURL(*entry);
    auto fileAddress = platform::URL::fileURLWithPath(file.string());
    if (id == "openfolder") {
        openSubfolder(*entry);
    } else if (id == "stop") {
        entry->stop();
    } else if (id == "start") {
        entry->resume({});
    } else if (id == "display") {
        displayFile(*entry);
    } else if (id == "images") {
        openImageBrowser();
    } else if (id == "openInApp") {
        showApplicationsFor(file, *cell);
    } else if (id == "startpage") {
        makeStartPage(*entry);
    } else if (id == "rename") {
        renameEntry(entry);
    } else if (id == "excludeBackup" || id == "includeBackup") {
        // The id itself carries the wanted state: includeBackup passes true and excludeBackup
        // passes false. The cell is updated after the flag is set, so that it reads the new state.
        setBackupFlag({ entry }, id == "includeBackup");
        cell->update(false);
    } else if (id == "unzip") {
        unzipEntries({ entry });
    } else if (id == "zip") {
        askForArchiveName({ entry });
    } else if (id == "info") {
        FileInfoViewController::showInfo(entry, *this, std::static_pointer_cast<platform::View>(cell));
    } else if (id == "export") {
        DocumentPicker::shared()->exportFiles({ file }, true, nullptr, nullptr);
    } else if (id == "exportDropbox") {
        // Without an authorization or a user nothing is uploaded, and reportUploadResult isn't
        // called from here either.
        if (auto* dropbox = DropboxAuthorization::current(); dropbox && user)
            dropbox->uploadFile(*user, file, reportUploadResult);
    } else if (id == "exportWebDAV") {
        if (user)
            user->webdavAccount().uploadDownload(fileAddress, reportUploadResult);
    } else if (id == "exportAlbum") {
        // This call passes the entry and no image; the QR code path below uses the same manager
        // method the other way round, with an image and no entry.
        if (user)
            user->downloadManager().saveToPhotoAlbum(entry, nullptr, this, nullptr);
    } else if (id == "filter") {
        importFilterList(*entry);
    } else if (id == "book") {
        if (user)
            UserServices::current().importData(*user, "bookmarks", file.string(), this, reportImportResult);
    } else if (id == "certificate") {
        importCertificate(*entry);
    } else if (id == "mail") {
        if (const auto& mail = downloadsScreenMakers().mailFile; mail && user)
            mail(*user, file);
    } else if (id == "copy") {
        // The menu offers this for web addresses, but the address is optional on the entry, so it
        // is tested again before it is dereferenced.
        if (entry->url())
            platform::Pasteboard::general().setURL(entry->url()->absoluteString());
    } else if (id == "qr") {
        showQRCode(entry, cell);
    } else if (id == "delete") {
        // Asks first like every other deletion when the user wants deletions confirmed.
        AlertController::confirmDelete(user, false, this, [weak = weakSelf(), entry](bool confirmed) {
            // The answer may come long after the question, so the screen and its folder are looked
            // up again here instead of being captured.
            auto* screen = DownloadManagerViewController::screen(weak);
            if (!confirmed || !screen || !screen->m_folder)
                return;
            const auto& files = screen->m_folder->files();
            // The folder deletes by position, and positions may have shifted while the question
            // was open. Searching for the same entry pointer gives the current one; if the entry
            // has already left the list, nothing is deleted.
            auto found = std::ranges::find(files, entry);
            if (found != files.end())
                screen->m_folder->deleteDownload(static_cast<std::size_t>(found - files.begin()));
        });
    } else if (id == "label") {
        // No rows are passed, because the cell in hand is refreshed directly below. A choice
        // without an option leaves the label as it was.
        if (option)
            setLabel({ entry }, *option, {});
        cell->update(false);
    }
}

// The sheet's items are made from address strings, so each path is first turned into a file URL.
// The cell is handed over by address as the sheet's anchor view.
void DownloadManagerViewController::showShareSheet(std::vector<std::filesystem::path> files, DownloadCell& cell)
{
    std::vector<ShareSheetItem> items;
    for (const auto& file : files)
        items.emplace_back(platform::URL::fileURLWithPath(file.string()).absoluteString());
    ShareSheet::present(std::move(items), &cell, *this, user(), nullptr);
}

void DownloadManagerViewController::showApplicationsFor(const std::filesystem::path& file, DownloadCell& cell)
{
    // An empty list leads to the share sheet instead of an empty menu.
    auto applications = platform::applicationsForFile(file);
    // No program takes this type: the file can still be copied or saved elsewhere.
    if (applications.empty())
        return showShareSheet({ file }, cell);
    std::vector<PopupItem> menu;
    for (const auto& application : applications) {
        PopupItem item;
        item.title = localizedFormat("OpenIn#", application.name);
        item.icon = std::vector<std::string> { "app" };
        menu.push_back(std::move(item));
    }
    // The menu items were pushed in the order of the applications, so the reported row indexes
    // both lists. The callback keeps its own copy of the applications and the path, because the
    // locals are gone by the time it runs.
    PopupMenuController::present(std::move(menu), localizedString("OpenIn"), std::nullopt, std::nullopt,
        cell.sharedView(), std::nullopt, *this, -1,
        [weak = weakSelf(), applications, file](int row, std::optional<int>) {
            if (row < 0 || static_cast<std::size_t>(row) >= applications.size())
                return;
            // Opening needs nothing from the screen and works even after the screen has closed.
            // The message below is reached when the program could not be started.
            if (platform::openFileWithApplication(file, applications[static_cast<std::size_t>(row)].identifier))
                return;
            AlertController::showMessage(localizedString("OpenInApp"),
                localizedFormat("ApplicationNotStarted", applications[static_cast<std::size_t>(row)].name),
                DownloadManagerViewController::screen(weak));
        });
}

void DownloadManagerViewController::displayFile(const Download& entry)
{
    // A new tab is the fallback for a missing user and for each setting value other than 1 and 2.
    auto destination = URLDestionation::newTab;
    if (auto* user = this->user()) {
        switch (user->settings().openDownloadsDestination()) {
        case 1:
            destination = URLDestionation::backgroundTab;
            break;
        case 2:
            destination = URLDestionation::currentTab;
            break;
        default:
            break;
        }
    }
    // The cast gives null when the surrounding browser controller is not a ShellPane; then nothing
    // is opened, but the downloads screen is still dismissed.
    if (auto* pane = dynamic_cast<ShellPane*>(browserViewController(*this))) {
        auto address = platform::URL::fileURLWithPath(fileURL(entry).string()).absoluteString();
        if (auto request = WebURL::create(address, { .destination = destination }))
            pane->openURL(*request);
    }
    dismiss(true);
}

void DownloadManagerViewController::makeStartPage(const Download& entry)
{
    if (auto* user = this->user()) {
        auto address = fileURLForCurrentContainer(platform::URL::fileURLWithPath(fileURL(entry).string()), user)
                           .absoluteString();
        if (!address.empty() && address.find("://") == std::string::npos)
            address = "https://" + address;
        user->settings().setValue(platform::Value(address), "homePage");
    }
    AlertController::postLocalNotification(localizedString("StartPage"), localizedString("StartPageChanged"),
        AlertController::notificationIdentifierPrefix(), true);
}

void DownloadManagerViewController::renameEntry(const std::shared_ptr<Download>& entry)
{
    AlertController::askForText(localizedString("Rename"), localizedString("NewFileName"), entry->name(), false, true,
        this, [weak = weakSelf(), entry](bool ok, std::optional<std::string> text) {
            auto* screen = DownloadManagerViewController::screen(weak);
            // Cancelling and an unchanged name both end here. The second matters because
            // uniqueFileName is then not asked about the name the entry itself already has.
            if (!screen || !ok || !text || *text == entry->name() || !screen->m_folder)
                return;
            // The typed name goes through the folder's uniqueFileName first, so the name finally
            // given may differ from what was typed. The folder is marked as modified once the
            // entry has its new name.
            entry->rename(screen->m_folder->uniqueFileName(*text, true));
            screen->m_folder->markModified(true, false);
        });
}

// Each path ends in one call of reportImportResult: at once when the user or the contents are
// missing, otherwise from the callback, where an absent error text means success.
void DownloadManagerViewController::importFilterList(const Download& entry)
{
    auto* user = this->user();
    auto contents = platform::readFile(fileURL(entry));
    if (!user || !contents) {
        reportImportResult(false);
        return;
    }
    TabServices::current().importFilters(
        *user, *contents, entry.name(), [](std::optional<std::string> error) { reportImportResult(!error); });
}

// The result starts as false and changes only through importCertificate, so a missing user, a file
// of another type and an unreadable file are all reported as a failed import by the single call at
// the end.
void DownloadManagerViewController::importCertificate(const Download& entry)
{
    auto* user = this->user();
    auto file = fileURL(entry);
    bool imported = false;
    if (user && CertificateManager::isCertificateFile(file)) {
        if (auto contents = platform::readFile(file))
            imported = LoadingStores::shared().certificates(*user).importCertificate(*contents, entry.name());
    }
    reportImportResult(imported);
}

void DownloadManagerViewController::showQRCode(
    const std::shared_ptr<Download>& entry, const std::shared_ptr<DownloadCell>& cell)
{
    auto* user = this->user();
    const auto& maker = commandScreenMakers().qrCode;
    if (!user || !maker || !entry->url())
        return;
    // Runs when a command is chosen on the QR code screen. It holds the cell strongly as the
    // anchor for a later share sheet, and the entry for the name of the saved image. Without an
    // image or a living screen it does nothing.
    auto store = [weak = weakSelf(), entry, cell](std::shared_ptr<platform::Image> image, ToolbarItemType command) {
        auto* screen = DownloadManagerViewController::screen(weak);
        if (!image || !screen)
            return;
        switch (command) {
        case ToolbarItemType::savePhotoDownloads: {
            auto* user = screen->user();
            auto png = encodeImage(*image, "png");
            if (!user || !png)
                return;
            // The stem drops the last extension only: report.pdf becomes report.QR.png, and
            // data.tar.gz becomes data.tar.QR.png.
            auto name = std::filesystem::path(entry->name()).stem().string() + ".QR.png";
            user->downloadManager().importFile(std::nullopt, *png, name, screen->m_folder, false, true);
            return;
        }
        case ToolbarItemType::savePhotoClipboard:
            ShareSheet::perform(ShareSheet::Action::copy, { SharedImage(image) }, screen->user(), [](auto) {});
            return;
        case ToolbarItemType::sharesheet:
            ShareSheet::present({ SharedImage(image) }, cell.get(), *screen, screen->user(), nullptr);
            return;
        case ToolbarItemType::savePhotoAlbum:
            if (auto* user = screen->user())
                user->downloadManager().saveToPhotoAlbum(nullptr, image, screen, nullptr);
            return;
        default:
            return;
        }
    };
    // The maker takes over the callback and may return no screen, in which case nothing is
    // presented.
    auto qr = maker(*user, entry->url()->absoluteString(), std::move(store));
    if (!qr)
        return;
    addCloseButton(*qr);
    presentAsPopover(*qr, std::static_pointer_cast<platform::View>(cell), *this);
}

// The entries to change and the rows to redraw are separate lists, and rows may be empty when the
// caller refreshes its own cell. The folder is marked once after the loop, not once per entry.
void DownloadManagerViewController::setLabel(
    const std::vector<std::shared_ptr<Download>>& entries, int label, const std::vector<int>& rows)
{
    for (const auto& entry : entries)
        entry->setLabel(label);
    if (m_folder)
        m_folder->markModified(true, false);
    refreshCells(rows);
}

// Works on the first section, the one that holds the downloads. Rows outside the present cells are
// skipped, so row numbers taken before a change of the list do no harm beyond a missed redraw.
void DownloadManagerViewController::refreshCells(const std::vector<int>& rows)
{
    if (sections().empty())
        return;
    const auto& cells = sections().front().cells;
    for (int row : rows) {
        if (row < 0 || static_cast<std::size_t>(row) >= cells.size())
            continue;
        // The cast gives null for an empty slot and for a cell of another type, so those rows are
        // passed over.
        if (auto* cell = dynamic_cast<DownloadCell*>(cells[static_cast<std::size_t>(row)].get()))
            cell->update(false);
    }
}

} // namespace vu
