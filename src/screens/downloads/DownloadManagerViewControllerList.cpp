/*
 * Fills the table with the entries of the shown folder and carries table events back to the
 * folder. Table row and position in the folder's file list are the same number, so reordering and
 * drops pass row numbers on as positions. Cell handlers outlive such changes, which is why they
 * keep the entry and look its position up when they run. Dropped files are copied into a folder
 * first and listed afterwards, while dropped web links become downloads of the user's root folder.
 */
#include "screens/downloads/DownloadManagerViewController.h"

#include "models/downloads/Download.h"
#include "models/downloads/DownloadFolder.h"
#include "models/downloads/DownloadManager.h"
#include "screens/downloads/DownloadCell.h"
#include "foundation/locale/LocalizedString.h"
#include "foundation/text/FileTypes.h"
#include "platform/foundation/ASCIIText.h"
#include "platform/foundation/URL.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "ui/controls/AlertController.h"
#include "users/Settings.h"
#include "users/User.h"

#include <algorithm>

namespace vu {

namespace {

    // At most this many rows get their cell when the list is built; the rest are made on demand.
    constexpr std::size_t kDownloadRowsMadeAtOnce = 50;

    // Compares addresses, not names, so it finds this very object. The result holds only until the
    // list changes and should be used at once.
    std::optional<std::size_t> downloadPosition(const DownloadFolder& folder, const Download& entry)
    {
        const auto& files = folder.files();
        auto found = std::ranges::find_if(files, [&](const auto& file) { return file.get() == &entry; });
        if (found == files.end())
            return std::nullopt;
        return static_cast<std::size_t>(found - files.begin());
    }

    // Judges by the extension alone and doesn't open the file, which keeps the check cheap enough
    // to run over a whole folder.
    bool isImageName(const std::string& name)
    {
        return mimeTypeForExtension(pathExtensionOf(name)).find("image") != std::string::npos;
    }

} // namespace

// The section is added even without a folder, so section 0 exists for the other methods. With 120
// files, 50 cells are made here and 70 are left to makeLazyCell; with 30 files all are made and no
// lazy rows are added.
void DownloadManagerViewController::buildSections()
{
    addSection(std::nullopt, nullptr, std::nullopt, std::nullopt, std::string(kMovableSectionOnly));
    if (!m_folder)
        return;
    auto count = m_folder->files().size();
    auto madeNow = std::min(count, kDownloadRowsMadeAtOnce);
    for (std::size_t row = 0; row < madeNow; ++row)
        addCell(makeCell(static_cast<int>(row)), 0);
    if (count > madeNow)
        addLazyCells(static_cast<int>(count - madeNow), 0);
}

std::shared_ptr<TableViewCell> DownloadManagerViewController::makeLazyCell(IndexPath indexPath)
{
    return makeCell(indexPath.row);
}

// A row without an entry gets a plain cell, so the caller has a cell in each case. The handlers
// capture the entry instead of the row, because the row may be a different one by the time they
// run.
std::shared_ptr<TableViewCell> DownloadManagerViewController::makeCell(int row)
{
    auto entry = entryAt(row);
    if (!entry)
        return std::make_shared<TableViewCell>();
    auto weak = weakSelf();
    // Works as a switch for an unfinished download: a running one stops, a stopped one resumes. It
    // needs no screen, so it captures just the entry.
    auto actionHandler = [entry] {
        if (entry->isDownloadFinished())
            return;
        if (entry->isRunning())
            entry->stop();
        else
            entry->resume({});
    };
    // The select handler needs its cell, which exists only once the handler is made.
    auto heldCell = std::make_shared<std::weak_ptr<DownloadCell>>();
    // While editing, both kinds of press open the selection menu. Otherwise a tap opens a folder
    // and a long press shows its menu; for a file it is the reverse, with a tap showing the menu
    // and a long press the share sheet. The cell is reached through a weak pointer, since the cell
    // owns this handler and a strong one would keep both alive forever.
    auto selectHandler = [weak, entry, heldCell](bool longPress) {
        auto* screen = DownloadManagerViewController::screen(weak);
        auto cell = heldCell->lock();
        if (!screen || !cell)
            return;
        if (screen->isEditing()) {
            screen->showSelectionMenu(*cell);
            return;
        }
        if (entry->isFolder() && !longPress) {
            screen->openSubfolder(*entry);
            return;
        }
        if (!entry->isFolder() && longPress) {
            screen->showShareSheet({ screen->fileURL(*entry) }, *cell);
            return;
        }
        if (!screen->m_folder)
            return;
        // An entry that has left the folder since the cell was made has no position, and no menu
        // opens.
        if (auto position = downloadPosition(*screen->m_folder, *entry))
            screen->showItemMenu(*cell, static_cast<int>(*position));
    };
    auto cell = DownloadCell::make(entry, std::move(actionHandler), std::move(selectHandler));
    *heldCell = cell;
    cell->setDeleteHandler([weak, entry] {
        auto* screen = DownloadManagerViewController::screen(weak);
        if (!screen || !screen->m_folder)
            return;
        if (auto position = downloadPosition(*screen->m_folder, *entry))
            screen->m_folder->deleteDownload(*position);
    });
    // Filled now: the table sizes a row by its cell before the cell joins the table, and an
    // empty cell would give a row too low for its three lines.
    cell->update(true);
    return cell;
}

// Files and empty folders are deleted without a question from the table; a folder with at least
// one item needs confirmation.
bool DownloadManagerViewController::deleteNeedsConfirmation(IndexPath indexPath)
{
    auto entry = entryAt(indexPath.row);
    return entry && entry->isFolder() && entry->folderItemCount() > 0;
}

void DownloadManagerViewController::openSubfolder(const Download& entry)
{
    auto* user = this->user();
    if (!user)
        return;
    auto root = user->downloadManager().rootFolder();
    if (!root)
        return;
    // Purely textual, without touching the disk: with the root /data/dl and the entry /data/dl/a/b
    // the relative part is a/b and the path becomes /a/b/. Both sides are normalized first, so
    // that "." or ".." parts don't spoil the comparison.
    auto relative = fileURL(entry).lexically_normal().lexically_relative(root->folderURL().lexically_normal());
    auto path = "/" + relative.generic_string() + "/";
    // Stored before the push, so the folder is remembered even when there is no navigation
    // controller to show it.
    user->settings().setValue(platform::Value(path), "downloadsDefaultPath");
    if (auto* navigation = navigationController())
        navigation->pushViewController(std::make_shared<DownloadManagerViewController>(user, path, nullptr), true);
}

void DownloadManagerViewController::reloadForFolderChange(const DownloadFolder& folder)
{
    // Compares by address, so notices about other folders don't rebuild this list.
    if (&folder != m_folder.get())
        return;
    reloadSections();
    updateImageBrowserButton();
}

void DownloadManagerViewController::updateImageBrowserButton()
{
    bool hasImage = m_folder
        && std::ranges::any_of(m_folder->files(), [](const auto& entry) { return isImageName(entry->name()); });
    m_imageBrowserButton->setEnabled(hasImage);
}

// Updates one cell in place instead of rebuilding the table. An entry of another folder has no
// position here and is ignored.
void DownloadManagerViewController::reloadCellForDownload(const Download& entry)
{
    if (!m_folder)
        return;
    auto position = downloadPosition(*m_folder, entry);
    if (!position)
        return;
    if (auto cell = std::dynamic_pointer_cast<DownloadCell>(cellAt({ 0, static_cast<int>(*position) })))
        cell->update(false);
}

// Looks at visible rows only and stops at the first match, since a path belongs to one entry of
// the folder. The view must be loaded before the table is asked for its rows.
void DownloadManagerViewController::reloadCellForPreview(const std::string& filePath)
{
    if (!m_folder || !isViewLoaded())
        return;
    for (auto indexPath : tableView().indexPathsForVisibleRows()) {
        auto entry = entryAt(indexPath.row);
        if (!entry || fileURL(*entry) != std::filesystem::path(filePath))
            continue;
        if (auto cell = std::dynamic_pointer_cast<DownloadCell>(cellAt({ 0, indexPath.row })))
            cell->update(false);
        return;
    }
}

void DownloadManagerViewController::didMoveRow(IndexPath from, IndexPath to, const std::optional<std::string>&)
{
    // Repeats in the folder's list the move that was made in the table, so that rows and positions
    // keep matching.
    if (m_folder)
        m_folder->moveDownloadInList(static_cast<std::size_t>(from.row), static_cast<std::size_t>(to.row));
}

void DownloadManagerViewController::moveRowInto(IndexPath source, IndexPath destination)
{
    auto target = entryAt(destination.row);
    if (!target || !entryAt(source.row))
        return;
    // Opens the destination folder by its path to get a model for it; if that fails, the entry
    // stays where it is.
    auto folder = DownloadFolder::open(user(), fileURL(*target), false);
    if (folder)
        m_folder->moveDownload(static_cast<std::size_t>(source.row), *folder);
}

std::optional<std::filesystem::path> DownloadManagerViewController::dragFileURL(IndexPath indexPath)
{
    auto entry = entryAt(indexPath.row);
    return entry ? std::optional(fileURL(*entry)) : std::nullopt;
}

// A drop between rows has no index path and is refused here, as are drops onto files.
bool DownloadManagerViewController::canDropInto(std::optional<IndexPath> indexPath)
{
    auto entry = indexPath ? entryAt(indexPath->row) : nullptr;
    return entry && entry->isFolder();
}

// A web link goes to the root folder whatever row it was dropped on. A local file is copied into
// the folder of that row and then appended to that folder's list, in this order, so that a failed
// copy adds no entry.
void DownloadManagerViewController::dropURLInto(
    const std::string& text, const std::optional<std::string>& name, IndexPath indexPath)
{
    auto url = platform::URL::create(text);
    if (!url)
        return;
    if (!url->isFileURL()) {
        downloadDroppedLink(*url, std::nullopt, true);
        return;
    }
    auto entry = entryAt(indexPath.row);
    if (!entry)
        return;
    auto folder = DownloadFolder::open(user(), fileURL(*entry), false);
    if (!folder)
        return;
    if (auto imported = importDroppedFile(*url, name, folder))
        folder->addDownload(std::move(imported), false);
}

void DownloadManagerViewController::dropURLAt(
    const std::string& text, const std::optional<std::string>& name, IndexPath indexPath)
{
    auto url = platform::URL::create(text);
    if (!url)
        return;
    if (!url->isFileURL()) {
        downloadDroppedLink(*url, indexPath.row, false);
        return;
    }
    if (!m_folder)
        return;
    if (auto imported = importDroppedFile(*url, name, nullptr)) {
        // The row is raised to 0 before the cast, because a negative number would turn into a huge
        // unsigned one. With 4 files, row -1 gives 0 and row 9 gives 4, which is the end of the
        // list.
        auto position = std::clamp<std::size_t>(
            static_cast<std::size_t>(std::max(indexPath.row, 0)), 0, m_folder->files().size());
        m_folder->insertDownload(std::move(imported), position);
    }
}

// Copies the file and returns an entry for it, but leaves adding it to a list to the caller.
// Without a target the shown folder is used. The source stays in place.
std::shared_ptr<Download> DownloadManagerViewController::importDroppedFile(
    const platform::URL& url, const std::optional<std::string>& name, const std::shared_ptr<DownloadFolder>& target)
{
    auto folder = target ? target : m_folder;
    if (!url.isFileURL() || !folder)
        return nullptr;
    std::filesystem::path source(url.path());
    auto fileName = name && !name->empty() ? *name : source.filename().string();
    auto freeName = folder->uniqueFileName(fileName, true);
    std::error_code error;
    // The recursive option lets a dropped directory come along with its contents, and the error
    // code turns a failure into the message below instead of an exception.
    std::filesystem::copy(source, folder->folderURL() / freeName, std::filesystem::copy_options::recursive, error);
    if (error) {
        // The drop is told apart from a success: no entry for a file that is not there.
        AlertController::showMessage(localizedString("ImportFailed"), fileName + ": " + error.message(), this);
        return nullptr;
    }
    return Download::makeWithURL(*folder, std::nullopt, freeName, std::nullopt, false);
}

// Accepts http and https links. The entry belongs to the root folder; the row counts only when
// this screen shows the root and the drop was not onto a folder, since otherwise it would be a
// position in another list.
void DownloadManagerViewController::downloadDroppedLink(
    const platform::URL& url, std::optional<int> row, bool intoFolder)
{
    auto* user = this->user();
    if (!user || !platform::asciiLowercased(url.scheme().value_or("")).starts_with("http"))
        return;
    auto root = user->downloadManager().rootFolder();
    if (!root)
        return;
    auto lastComponent = std::filesystem::path(url.path()).filename().string();
    auto name = root->uniqueFileName(lastComponent, true);
    auto entry = Download::makeWithURL(*root, url, name, std::nullopt, false);
    // Compares normalized folder addresses rather than pointers, so two models of the same folder
    // count as equal.
    bool showsRoot = m_folder
        && DownloadFolder::normalizedFolderURL(m_folder->folderURL())
            == DownloadFolder::normalizedFolderURL(root->folderURL());
    if (showsRoot && !intoFolder && row)
        root->insertDownload(
            entry, std::clamp<std::size_t>(static_cast<std::size_t>(std::max(*row, 0)), 0, root->files().size()));
    else
        root->addDownload(entry, false);
    // Started last, when the entry is already in the root folder's list.
    entry->resume({});
}

} // namespace vu
