/*
 * Builds the popup menu for the rows selected in the downloads table and carries out the entry
 * chosen from it. The selected rows, their downloads and the menu entries are captured when the
 * menu opens, and the chosen index is looked up in that captured list, so later changes to the
 * table do not shift its meaning. The screen itself is held weakly and looked up again when the
 * choice arrives.
 */
#include "screens/downloads/DownloadManagerViewController.h"

#include "ui/menus/PopupMenuController.h"
#include "commands/DropboxAuthorization.h"
#include "models/downloads/Download.h"
#include "models/downloads/DownloadFolder.h"
#include "models/downloads/DownloadManager.h"
#include "screens/downloads/DownloadCell.h"
#include "foundation/locale/LocalizedString.h"
#include "users/WebDAVAccount.h"
#include "foundation/text/FileTypes.h"
#include "users/Settings.h"
#include "users/User.h"

namespace vu {

namespace {

    // Judged by the extension alone; the file is not opened. The words are searched for inside the
    // MIME type, so application/vnd.apple.mpegurl counts through "mpegurl" although it is neither
    // image/ nor video/.
    bool isAlbumMedia(const std::filesystem::path& file)
    {
        auto mime = mimeTypeForExtension(pathExtensionOf(file));
        for (std::string_view kind : { "image", "video", "mpegurl", "heif", "heic" }) {
            if (mime.find(kind) != std::string::npos)
                return true;
        }
        return false;
    }

} // namespace

std::vector<DownloadMenuEntry> DownloadManagerViewController::selectionMenuEntries(const std::vector<int>& rows)
{
    std::vector<DownloadMenuEntry> entries { { "SelectAll", "checkmark.circle", "all" },
        { "DeselectAll", "circle", "none" } };
    // With nothing selected the menu ends here, since the entries below act on a selection.
    if (rows.empty())
        return entries;
    bool album = false;
    // One fitting file is enough to offer the album export; performSelectionAction tests each file
    // again and skips the others. A row without an entry does not count.
    for (int row : rows) {
        if (auto entry = entryAt(row))
            album = album || isAlbumMedia(fileURL(*entry));
    }
    bool hasDropbox = isDropboxAvailable(user());
    bool hasWebDAV = isWebDAVAvailable(user());
    auto separator = DownloadMenuEntry::separator();
    entries.push_back(separator);
    entries.push_back({ "IncludeInBackup", "checkmark.seal", "includeBackup" });
    entries.push_back({ "ExcludeFromBackup", "xmark.seal", "excludeBackup" });
    entries.push_back(separator);
    entries.push_back({ "ZipFile", "archivebox", "zip" });
    entries.push_back(separator);
    entries.push_back({ "Sharing", "square.and.arrow.up", "share" });
    if (hasDropbox)
        entries.push_back({ "ExportDropbox", "square.and.arrow.up", "exportDropbox" });
    if (hasWebDAV)
        entries.push_back({ "ExportWebDAV", "square.and.arrow.up", "exportWebDAV" });
    if (album)
        entries.push_back({ "ExportAlbum", "photo.on.rectangle", "exportAlbum" });
    // Wallet passes have no counterpart on the desktop: "ExportWallet" is never offered.
    entries.push_back(separator);
    entries.push_back({ "Delete", "trash", "delete" });
    entries.push_back(separator);
    // The last value marks a row of colour labels, whose colour comes back as the callback's
    // option rather than as an index of its own.
    entries.push_back({ "Label", "tag", "label", true });
    return entries;
}

void DownloadManagerViewController::showSelectionMenu(DownloadCell& cell)
{
    auto rows = selectedRows();
    std::vector<std::shared_ptr<Download>> selected;
    // Rows without an entry are left out, so selected can be shorter than rows and the two must
    // not be paired by position.
    for (int row : rows) {
        if (auto entry = entryAt(row))
            selected.push_back(std::move(entry));
    }
    auto entries = selectionMenuEntries(rows);
    // Keeps the cell alive while the menu is open, because the share sheet is shown from it
    // afterwards.
    auto heldCell = std::static_pointer_cast<DownloadCell>(cell.shared_from_this());
    PopupMenuController::present(downloadMenuItems(entries), std::nullopt, std::nullopt, std::nullopt,
        std::static_pointer_cast<platform::View>(heldCell), std::nullopt, *this, -1,
        [weak = weakSelf(), entries, rows, selected, heldCell](int index, std::optional<int> option) {
            if (auto* screen = DownloadManagerViewController::screen(weak))
                screen->performSelectionAction(entries, index, option, rows, selected, heldCell);
        });
}

void DownloadManagerViewController::performSelectionAction(const std::vector<DownloadMenuEntry>& entries, int index,
    std::optional<int> option, const std::vector<int>& rows, const std::vector<std::shared_ptr<Download>>& selected,
    const std::shared_ptr<DownloadCell>& cell)
{
    // An index outside the captured entries does nothing. A chosen separator would have an empty
    // id and match none of the branches below.
    if (index < 0 || static_cast<std::size_t>(index) >= entries.size())
        return;
    const auto& id = entries[static_cast<std::size_t>(index)].id;
    auto* user = this->user();
    if (id == "all" || id == "none") {
        selectAllRows(id);
    } else if (id == "includeBackup" || id == "excludeBackup") {
        setBackupFlag(selected, id == "includeBackup");
        refreshCells(rows);
    } else if (id == "zip") {
        askForArchiveName(selected);
    } else if (id == "share") {
        std::vector<std::filesystem::path> files;
        for (const auto& entry : selected) {
            // Folders and unfinished downloads are dropped, as in the uploads below.
            if (entry->isDownloadFinished() && !entry->isFolder())
                files.push_back(fileURL(*entry));
        }
        showShareSheet(std::move(files), *cell);
    } else if (id == "exportDropbox" || id == "exportWebDAV") {
        if (!user)
            return;
        // Only finished files are uploaded: a folder or a running download has no file to send.
        for (const auto& entry : selected) {
            if (!entry->isDownloadFinished() || entry->isFolder())
                continue;
            auto file = fileURL(*entry);
            // The account is asked once per file with the same completion, so results are reported
            // file by file, not once for the whole selection.
            if (id == "exportWebDAV") {
                user->webdavAccount().uploadSelectedDownloads(
                    platform::URL::fileURLWithPath(file.string()), reportUploadResult);
            } else if (auto* dropbox = DropboxAuthorization::current()) {
                dropbox->uploadFile(*user, file, reportUploadResult);
            }
        }
    } else if (id == "exportAlbum") {
        if (!user)
            return;
        for (const auto& entry : selected) {
            if (isAlbumMedia(fileURL(*entry)))
                user->downloadManager().saveToPhotoAlbum(entry, nullptr, nullptr, nullptr);
        }
    } else if (id == "delete") {
        deleteSelectedRows();
    } else if (id == "label") {
        // Without a colour the labels stay as they are.
        if (option)
            setLabel(selected, *option, rows);
    }
}

} // namespace vu
