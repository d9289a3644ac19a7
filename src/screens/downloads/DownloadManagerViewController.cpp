/*
 * Shows one download folder as an editable table and turns bar buttons, menus and dialogs into
 * operations on that folder. Table rows are indexes into the folder's files(), so edits to several
 * rows run from the highest row down. Bar buttons, popup menus and observers hold only a weak
 * anchor to the screen and look it up when they run; the destructor clears the anchor. Changes in
 * the model come back through notifications registered in viewDidLoad, while viewWillAppear
 * rescans the directory and rebuilds rows that no longer match. The sort mode and the folder path
 * to reopen live in the user's settings.
 */
#include "screens/downloads/DownloadManagerViewController.h"

#include "foundation/url/AddressText.h"
#include "foundation/url/WebURL.h"
#include "models/tabs/shell/ShellPane.h"
#include "ui/menus/PopupMenuController.h"
#include "models/downloads/DocumentPicker.h"
#include "models/downloads/Download.h"
#include "models/downloads/DownloadFolder.h"
#include "models/downloads/DownloadManager.h"
#include "screens/downloads/DownloadCell.h"
#include "screens/downloads/DownloadsInterface.h"
#include "ui/shell/BrowserPane.h"
#include "commands/CommandTab.h"
#include "foundation/locale/LocalizedString.h"
#include "foundation/text/FileTypes.h"
#include "platform/foundation/ASCIIText.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SplitViewController.h"
#include "platform/ui/TypeIdentifier.h"
#include "screens/settings/SettingsViewController.h"
#include "foundation/storage/FileHelpers.h"
#include "ui/controls/AlertController.h"
#include "ui/controls/ImageRoutines.h"
#include "users/Settings.h"
#include "users/User.h"

#include <algorithm>
#include <ranges>

namespace vu {

namespace {

    constexpr double kDownloadsPreferredWidth = 550;
    // Holds a slash-separated folder path that defaultViewControllers() turns into a stack of
    // screens. Reappearing resets it to "/".
    constexpr std::string_view kDefaultPathKey = "downloadsDefaultPath";
    // Stores only the mode, 0 to 3. The sort key chosen with it is handed to the folder but not
    // written here.
    constexpr std::string_view kSortOrderKey = "downloadsSortOrder";

    // Builds a bar button whose action receives a live screen and the button itself, which menus
    // need as their anchor. When the screen is gone the tap does nothing.
    std::shared_ptr<platform::BarButtonItem> downloadsBarButton(std::string_view symbol, std::string actionName,
        std::string_view labelKey,
        std::function<void(DownloadManagerViewController&, std::shared_ptr<platform::BarButtonItem>)> action,
        std::weak_ptr<DownloadManagerViewController*> weakScreen)
    {
        auto item = platform::BarButtonItem::make(std::nullopt, firstAvailableImage({ std::string(symbol) }),
            platform::BarButtonItem::Style::Plain, std::move(actionName), nullptr);
        // The item stores the closure, so a strong pointer to the item inside it would form a
        // cycle and keep the button alive forever. That is also why the action is set after
        // construction.
        std::weak_ptr<platform::BarButtonItem> weakItem = item;
        item->setAction(
            item->actionName(), [weakScreen, weakItem, action = std::move(action)](platform::BarButtonItem&) {
                // Two ways to be gone: the anchor itself has been released, or it is still held
                // somewhere but its pointer was cleared by the destructor.
                auto anchor = weakScreen.lock();
                if (anchor && *anchor)
                    action(**anchor, weakItem.lock());
            });
        item->setAccessibilityLabel(localizedString(labelKey));
        return item;
    }

    // Whether `path` is `folder` itself or lies somewhere inside it, compared by whole components (so
    // that Doc does not contain Documents).
    bool isSameOrInside(const std::filesystem::path& path, const std::filesystem::path& folder)
    {
        // For folder /D/a, the path /D/a/b gives "b" and /D/a itself gives ".", both accepted;
        // /D/ab gives "../ab" and is refused. The result is empty when the two cannot be related,
        // for example an absolute and a relative path, and that counts as outside.
        auto relative = path.lexically_normal().lexically_relative(folder.lexically_normal());
        return !relative.empty() && *relative.begin() != "..";
    }

} // namespace

// Without a user no folder is looked up and m_folder stays empty, so the methods that use it test
// it first. The anchor is created in the initializer list because the buttons built in the body
// already capture it. A missing path means the root, "/".
DownloadManagerViewController::DownloadManagerViewController(
    User* user, std::optional<std::string> path, FinishedHandler finishedHandler)
    : TableViewController(user && user->type() == UserType::kiosk ? platform::TableViewStyle::InsetGrouped
                                                                  : platform::TableViewStyle::Plain)
    , m_anchor(std::make_shared<DownloadManagerViewController*>(this))
{
    setTitle(" " + localizedString("Downloads") + " ");
    setStandardNavigationBarAppearance(true);
    setCanSelectCellsDuringEditing(true);
    setUser(user);
    auto folderPath = path.value_or("/");
    if (user)
        m_folder = user->downloadManager().folderForPath(folderPath);
    setSupportsSearch(true);
    m_finishedHandler = std::move(finishedHandler);
    auto weak = weakSelf();
    m_sortButton = downloadsBarButton(
        "list.number", "sortAction:", "SortItems", [](auto& screen, auto sender) { screen.showSortMenu(sender); },
        weak);
    m_rulesButton = downloadsBarButton(
        "folder.badge.gearshape", "rulesAction:", "DownloadRules", [](auto& screen, auto) { screen.showRulesScreen(); },
        weak);
    m_imageBrowserButton = downloadsBarButton(
        "photo.on.rectangle.angled", "imageBrowserAction:", "ImageBrowser",
        [](auto& screen, auto) { screen.openImageBrowser(); }, weak);
    m_addButton = downloadsBarButton(
        "plus", "addAction:", "AddDownloadItems", [](auto& screen, auto sender) { screen.showAddMenu(sender); }, weak);
    m_folderButton = downloadsBarButton(
        "folder", "folderAction:", "move", [](auto& screen, auto sender) { screen.showFolderMenu(sender); }, weak);
    m_deleteButton = downloadsBarButton(
        "trash", "deleteAction:", "Delete", [](auto& screen, auto) { screen.deleteSelectedRows(); }, weak);
    m_moreButton = downloadsBarButton(
        "ellipsis.circle", "moreAction:", "MoreOptions", [](auto& screen, auto sender) { screen.showMoreMenu(sender); },
        weak);
    // Rules belong to the whole downloads area, so only the root screen offers them.
    m_rulesButton->setEnabled(folderPath.size() < 2);
    // Stays disabled until viewWillAppear() has scanned the folder and called
    // updateImageBrowserButton().
    m_imageBrowserButton->setEnabled(false);
}

DownloadManagerViewController::~DownloadManagerViewController()
{
    // Handlers that outlive the screen (an open menu, a running job) find nothing.
    *m_anchor = nullptr;
}

// Rebuilds the navigation stack for the stored path: the shared root screen first, then one new
// screen for each folder on the way down, so that going back passes through every level.
std::optional<std::vector<std::shared_ptr<platform::ViewController>>>
DownloadManagerViewController::defaultViewControllers()
{
    std::vector<std::shared_ptr<platform::ViewController>> stack { sharedController() };
    auto* user = this->user();
    if (!user)
        return stack;
    auto stored = user->settings().stringForKey(kDefaultPathKey).value_or("/");
    std::vector<std::string> parts;
    for (auto part : std::views::split(stored, '/'))
        parts.emplace_back(part.begin(), part.end());
    // The leading slash yields an empty first part, and whatever follows the last slash is not
    // treated as a folder. "/" splits into two empty parts and needs just the root screen.
    if (parts.size() <= 2)
        return stack;
    std::string accumulated = "/";
    // Skips the first and last part. "/a/b/" splits into "", "a", "b", "" and adds screens for
    // "/a/" and then "/a/b/"; without the closing slash, "b" would be the last part and be left
    // out.
    for (std::size_t index = 1; index + 1 < parts.size(); ++index) {
        accumulated += parts[index] + "/";
        stack.push_back(std::make_shared<DownloadManagerViewController>(user, accumulated, nullptr));
    }
    return stack;
}

// Returns the selected rows from highest to lowest, or none outside editing mode.
std::vector<int> DownloadManagerViewController::selectedRows()
{
    std::vector<int> rows;
    if (!isEditing())
        return rows;
    for (const auto& indexPath : selectedIndexPaths().value_or(std::vector<IndexPath> {}))
        rows.push_back(indexPath.row);
    // Callers remove entries by index while walking this list. With rows 1 and 4 selected, taking
    // out 4 first leaves row 1 where it was; the other way round, the entry from row 4 would have
    // slid to row 3.
    std::ranges::sort(rows, std::greater {});
    return rows;
}

// Gives null for a negative row, a row past the end or a screen without folder, so callers can
// pass on a row from an older selection after checking the result.
std::shared_ptr<Download> DownloadManagerViewController::entryAt(int row) const
{
    if (!m_folder || row < 0 || static_cast<std::size_t>(row) >= m_folder->files().size())
        return nullptr;
    return m_folder->files()[static_cast<std::size_t>(row)];
}

// Prefers the entry's own parent folder and falls back to the folder on screen. With neither, the
// result is the bare name, a relative path.
std::filesystem::path DownloadManagerViewController::fileURL(const Download& entry) const
{
    auto parent = entry.parentFolder();
    return (parent ? parent->folderURL() : (m_folder ? m_folder->folderURL() : std::filesystem::path())) / entry.name();
}

bool DownloadManagerViewController::isKiosk() const { return user() && user()->type() == UserType::kiosk; }

void DownloadManagerViewController::configure()
{
    setScrollPositionId("downloads");
    setOptimalPreferredWidth(kDownloadsPreferredWidth);
}

// Editing replaces the whole set, even for a kiosk user. Otherwise a kiosk gets sorting alone, and
// the rules button depends on the user's permission on top of being enabled only at the root.
std::optional<TableViewController::BarItems> DownloadManagerViewController::leftBarItems()
{
    if (isEditing())
        return BarItems { m_deleteButton, m_folderButton };
    if (isKiosk())
        return BarItems { m_sortButton };
    if (user() && user()->canUseDownloadRules())
        return BarItems { m_sortButton, m_rulesButton, m_imageBrowserButton };
    return BarItems { m_sortButton, m_imageBrowserButton };
}

std::optional<TableViewController::BarItems> DownloadManagerViewController::rightBarItems()
{
    if (isEditing())
        return BarItems { m_addButton, m_moreButton };
    return BarItems { m_addButton };
}

// Covers the buttons that act on selected rows; the add button works without a selection and is
// left alone. An absent selection counts the same as an empty one.
void DownloadManagerViewController::selectionChanged(const std::optional<std::vector<IndexPath>>& selection)
{
    bool hasSelection = selection && !selection->empty();
    for (auto* button : { m_deleteButton.get(), m_folderButton.get(), m_moreButton.get() })
        button->setEnabled(hasSelection);
}

void DownloadManagerViewController::showSortMenu(const std::shared_ptr<platform::BarButtonItem>& sender)
{
    std::vector<DownloadMenuEntry> entries;
    // The position in this list is the sort key: the chosen row goes unchanged through
    // chooseSort() to sortDownloads(). Reordering these entries changes what each one sorts by.
    for (auto key : { "SortByName", "SortByCreationDate", "SortByModificationDate", "SortBySize", "SortByExtension" })
        entries.push_back({ key, "arrow.up.arrow.down.square", key });
    auto folders = localizedString("Folders");
    std::vector<std::string> modes { "A-Z", "Z-A", folders + ", A-Z", folders + ", Z-A" };
    std::optional<int> current;
    if (auto* user = this->user()) {
        auto stored = user->settings().intForKey(kSortOrderKey).value_or(0);
        // A stored value outside 0 to 3 becomes 0, so the preselected mode is an index into the
        // four titles above. Without a user there is no preselection.
        current = stored >= 0 && stored <= 3 ? static_cast<int>(stored) : 0;
    }
    PopupMenuController::present(downloadMenuItems(entries), std::nullopt, std::move(modes), current, sender,
        std::nullopt, *this, -1, [weak = weakSelf()](int row, std::optional<int> mode) {
            if (auto* screen = DownloadManagerViewController::screen(weak))
                screen->chooseSort(row, mode);
        });
}

// Saves the mode for the user, sorts the folder's own list and then rebuilds the rows, which must
// follow the new order because rows are looked up by index. A missing mode is used and stored as
// 0.
void DownloadManagerViewController::chooseSort(int key, std::optional<int> mode)
{
    if (!m_folder)
        return;
    int chosenMode = mode.value_or(0);
    if (auto* user = this->user())
        user->settings().setValue(platform::Value(static_cast<std::int64_t>(chosenMode)), kSortOrderKey);
    m_folder->sortDownloads(key, chosenMode);
    reloadSections();
}

// The menu handler keeps the chosen entries themselves, not their row numbers, so a change of
// order or selection while the menu is open does not redirect the action to other entries.
void DownloadManagerViewController::showMoreMenu(const std::shared_ptr<platform::BarButtonItem>& sender)
{
    if (!isEditing())
        return;
    auto rows = selectedRows();
    std::vector<std::shared_ptr<Download>> selected;
    for (int row : rows) {
        if (auto entry = entryAt(row))
            selected.push_back(std::move(entry));
    }
    std::vector<DownloadMenuEntry> entries { { "IncludeInBackup", "checkmark.seal", "includeBackup" },
        { "ExcludeFromBackup", "xmark.seal", "excludeBackup" } };
    if (!selected.empty()) {
        // The separator takes a place in the list too: zip is at index 3 and unzip at 4. The
        // handler looks up the id in a copy of this same list, so both must be built together.
        entries.push_back(DownloadMenuEntry::separator());
        entries.push_back({ "ZipFiles", "archivebox", "zip" });
        // The extension is compared in lower case, so "A.ZIP" counts, while a folder named "a.zip"
        // does not.
        bool hasArchive = std::ranges::any_of(selected, [](const auto& entry) {
            return !entry->isFolder() && platform::asciiLowercased(entry->name()).ends_with(".zip");
        });
        if (hasArchive)
            entries.push_back({ "UnzipFiles", "archivebox", "unzip" });
    }
    PopupMenuController::present(downloadMenuItems(entries), std::nullopt, std::nullopt, std::nullopt, sender,
        std::nullopt, *this, -1, [weak = weakSelf(), entries, selected](int row, std::optional<int>) {
            auto* screen = DownloadManagerViewController::screen(weak);
            if (!screen || row < 0 || static_cast<std::size_t>(row) >= entries.size())
                return;
            const auto& id = entries[static_cast<std::size_t>(row)].id;
            if (id == "includeBackup" || id == "excludeBackup")
                screen->setBackupFlag(selected, id == "includeBackup");
            else if (id == "zip")
                screen->askForArchiveName(selected);
            else if (id == "unzip") {
                // One archive is enough to offer the command, so a mixed selection is filtered
                // again here and its other entries are left out.
                std::vector<std::shared_ptr<Download>> archives;
                for (const auto& entry : selected) {
                    if (!entry->isFolder() && platform::asciiLowercased(entry->name()).ends_with(".zip"))
                        archives.push_back(entry);
                }
                screen->unzipEntries(std::move(archives));
            }
        });
}

void DownloadManagerViewController::setBackupFlag(const std::vector<std::shared_ptr<Download>>& entries, bool include)
{
    for (const auto& entry : entries)
        setExcludedFromBackup(fileURL(*entry), include);
}

// The row numbers are the case labels in performAddAction(). The third row depends on the kiosk
// test, which is repeated there, so a new entry or a different order has to be made in both
// places.
void DownloadManagerViewController::showAddMenu(const std::shared_ptr<platform::BarButtonItem>& sender)
{
    std::vector<DownloadMenuEntry> entries { { "AddFolder", "folder.badge.plus", "addFolder" },
        { "AddFile", "doc.badge.plus", "addFile" } };
    if (isKiosk())
        entries.push_back({ "ExportImportWLAN", "wifi", "wlan" });
    else
        entries.push_back({ "NewDownload", "arrow.down.doc", "newDownload" });
    PopupMenuController::present(downloadMenuItems(entries), std::nullopt, std::nullopt, std::nullopt, sender,
        std::nullopt, *this, -1, [weak = weakSelf()](int row, std::optional<int>) {
            if (auto* screen = DownloadManagerViewController::screen(weak))
                screen->performAddAction(row);
        });
}

void DownloadManagerViewController::performAddAction(int row)
{
    auto weak = weakSelf();
    switch (row) {
    case 0:
        // Nothing is created on cancel or for an empty name. The folder is read from the screen
        // when the answer arrives, so closing the screen first drops the request.
        AlertController::askForText(localizedString("Folder"), localizedString("EnterFolderName"), std::string(), false,
            true, this, [weak](bool ok, std::optional<std::string> name) {
                auto* screen = DownloadManagerViewController::screen(weak);
                if (screen && ok && name && !name->empty() && screen->m_folder)
                    screen->m_folder->createSubfolder(*name);
            });
        return;
    case 1: {
        // Holds the folder, not the screen: picked files still arrive after the screen has closed,
        // as long as something else keeps the folder object alive.
        std::weak_ptr<DownloadFolder> target = m_folder;
        DocumentPicker::shared()->pickDocuments({ std::string(platform::kTypeData) }, true,
            [target](std::optional<std::vector<std::filesystem::path>> files) {
                auto folder = target.lock();
                if (!folder || !files)
                    return;
                // The picker hands over the person's own files, not copies: they stay where they are.
                for (const auto& file : *files)
                    folder->addFile(file, true);
            });
        return;
    }
    case 2:
        if (isKiosk()) {
            if (auto* navigation = navigationController()) {
                navigation->pushViewController(std::make_shared<SettingsViewController>(
                    user(), std::nullopt, "ExportImportWLANSettings", "wlan", false, nullptr));
            }
            return;
        }
        AlertController::askForText(localizedString("Download"), localizedString("EnterDownloadURL"),
            std::string("https://"), false, true, this, [weak](bool ok, std::optional<std::string> text) {
                auto* screen = DownloadManagerViewController::screen(weak);
                if (screen && ok && text)
                    screen->startDownloadFromText(*text);
            });
        return;
    default:
        return;
    }
}

// Text that does not form a URL is dropped without a message, as is a request without user or root
// folder.
void DownloadManagerViewController::startDownloadFromText(const std::string& text)
{
    auto* user = this->user();
    auto url = makeURLFromText(text);
    if (!user || !url)
        return;
    // New downloads always go to the root folder, whichever folder is shown.
    auto& manager = user->downloadManager();
    auto root = manager.rootFolder();
    if (!root)
        return;
    // The entry joins the root folder before the transfer is started. Screens match change notices
    // against their folder's files(), so an entry outside the list would get no row updates.
    auto entry = Download::makeWithURL(*root, *url, std::nullopt, std::nullopt, false);
    root->addDownload(entry, false);
    // The cookies of the window's active tab go with it; without a window it starts with the user's.
    auto* pane = browserViewController(*this);
    auto* tab = pane ? pane->activeCommandTab() : nullptr;
    manager.resumeDownload(*entry, tab ? tab->webView() : nullptr);
}

void DownloadManagerViewController::showFolderMenu(const std::shared_ptr<platform::BarButtonItem>& sender)
{
    auto* user = this->user();
    if (!isEditing() || !user || !m_folder)
        return;
    // Tree and menu items run in parallel, one item per node, so a chosen row indexes the tree
    // directly. The handler keeps its own copy of the tree for that lookup.
    auto tree = user->downloadManager().folderTree(0, std::nullopt);
    std::vector<PopupItem> items;
    // Stays -1 when the folder on screen is not found in the tree.
    int current = -1;
    for (const auto& node : tree) {
        if (DownloadFolder::normalizedFolderURL(node.folder)
            == DownloadFolder::normalizedFolderURL(m_folder->folderURL()))
            current = static_cast<int>(items.size());
        // Shows nesting by two spaces per level: a folder at depth 2 gets four spaces before its
        // title.
        items.push_back({ .title = std::string(static_cast<std::size_t>(node.depth) * 2, ' ') + node.title,
            .icon = std::vector<std::string> { "folder" } });
    }
    PopupMenuController::present(std::move(items), std::nullopt, std::nullopt, std::nullopt, sender, std::nullopt,
        *this, current, [weak = weakSelf(), tree](int row, std::optional<int>) {
            auto* screen = DownloadManagerViewController::screen(weak);
            if (screen && row >= 0 && static_cast<std::size_t>(row) < tree.size())
                screen->moveSelectedRows(tree[static_cast<std::size_t>(row)].folder);
        });
}

void DownloadManagerViewController::moveSelectedRows(const std::filesystem::path& targetURL)
{
    auto target = DownloadFolder::open(user(), targetURL, false);
    if (!target || !m_folder)
        return;
    // Relies on the descending order from selectedRows(), since moveDownload() is given an index
    // into a list that shrinks with each move.
    for (int row : selectedRows()) {
        auto entry = entryAt(row);
        if (!entry)
            continue;
        // A folder cannot go into itself or below itself, and nothing moves onto its own place.
        auto file = fileURL(*entry);
        // The test asks whether the target lies in the moved entry, not the reverse. Moving /D/a
        // to /D/a/b is skipped, as b is inside a; moving /D/a/b to /D is allowed. The second half
        // skips everything when the target is the folder on screen.
        bool staysInPlace = isSameOrInside(targetURL, file)
            || DownloadFolder::normalizedFolderURL(targetURL)
                == DownloadFolder::normalizedFolderURL(m_folder->folderURL());
        if (!staysInPlace)
            m_folder->moveDownload(static_cast<std::size_t>(row), *target);
    }
    // The old row numbers now stand for other entries, so the selection is dropped before the rows
    // are rebuilt.
    selectAllRows("none");
    reloadSections();
}

// The rules screen comes from a registered maker, which may be unset or return nothing; in either
// case the button has no effect.
void DownloadManagerViewController::showRulesScreen()
{
    auto* user = this->user();
    const auto& maker = downloadsScreenMakers().downloadRules;
    if (!user || !maker)
        return;
    auto rules = maker(*user);
    if (!rules)
        return;
    rules->setTitle(localizedString("DownloadRules"));
    presentAsPopover(*rules, m_rulesButton, *this);
}

void DownloadManagerViewController::openImageBrowser()
{
    if (m_folder) {
        auto address = platform::URL::fileURLWithPath(m_folder->folderURL().string(), true).absoluteString();
        if (address.starts_with("file://"))
            address.replace(0, 7, "imagebrowser://");
        auto* pane = dynamic_cast<ShellPane*>(browserViewController(*this));
        auto request = WebURL::create(address);
        if (pane && request)
            pane->openURL(*request);
    }
    // Runs even when no page could be opened, so the button closes the downloads screen in every
    // case.
    dismiss(true);
}

// The rows are read after the confirmation, not before it, so the selection at that moment
// decides. If editing has ended by then, selectedRows() is empty and nothing is deleted.
void DownloadManagerViewController::deleteSelectedRows()
{
    if (!isEditing())
        return;
    AlertController::confirmDelete(user(), false, this, [weak = weakSelf()](bool confirmed) {
        auto* screen = DownloadManagerViewController::screen(weak);
        if (!screen || !confirmed || !screen->m_folder)
            return;
        for (int row : screen->selectedRows()) {
            if (screen->entryAt(row))
                screen->m_folder->deleteDownload(static_cast<std::size_t>(row));
        }
        screen->selectAllRows("none");
        screen->reloadSections();
    });
}

void DownloadManagerViewController::viewDidLoad()
{
    TableViewController::viewDidLoad();
    // Without a user both dragging and dropping are off; with one, a single setting governs the
    // two.
    bool drag = user() && user()->settings().boolForKey("supportDragForDownloads");
    setDragAndDrop(drag, drag);
    auto& center = platform::NotificationCenter::defaultCenter();
    auto weak = weakSelf();
    // Notices arrive for every folder, so the sender is compared by address with the one on
    // screen. The folder must therefore be the same object the model posts from, not another one
    // for the same path.
    m_observers.push_back(center.addObserver(
        std::string(DownloadFolder::kChangedNotification), [weak](const platform::Notification& notice) {
            auto* screen = DownloadManagerViewController::screen(weak);
            if (screen && screen->m_folder && notice.object.pointer() == screen->m_folder.get())
                screen->reloadForFolderChange(*screen->m_folder);
        }));
    m_observers.push_back(
        center.addObserver(std::string(Download::kChangedNotification), [weak](const platform::Notification& notice) {
            auto* screen = DownloadManagerViewController::screen(weak);
            if (!screen || !screen->m_folder || !notice.object.pointer())
                return;
            // The notice's pointer is only compared, never dereferenced; the cell is refreshed
            // through the folder's own entry. Downloads in other folders match nothing and are
            // ignored.
            for (const auto& entry : screen->m_folder->files()) {
                if (entry.get() == notice.object.pointer()) {
                    screen->reloadCellForDownload(*entry);
                    return;
                }
            }
        }));
    // Preview notices name their subject by an identifier instead of an object, and one without it
    // is ignored.
    m_observers.push_back(center.addObserver(
        std::string(DownloadFolder::kPreviewChangedNotification), [weak](const platform::Notification& notice) {
            auto* screen = DownloadManagerViewController::screen(weak);
            if (screen && notice.object.identifier())
                screen->reloadCellForPreview(*notice.object.identifier());
        }));
}

void DownloadManagerViewController::viewWillAppear(bool animated)
{
    TableViewController::viewWillAppear(animated);
    auto* user = this->user();
    // Shown again (a screen above it closed): the browser reopens at the root next time.
    if (m_hasAppeared && user)
        user->settings().setValue(platform::Value(std::string("/")), kDefaultPathKey);
    // Set after the test above, so the first appearance leaves the stored path as it is.
    m_hasAppeared = true;
    // Runs before the scan below, so that the scan already sees its effects.
    if (user)
        user->downloadManager().adoptUnownedDocuments();
    // A scan may also read the index anew, which makes new entry objects: the rows then follow.
    if (m_folder && (m_folder->scanDirectory() || !rowsShowFolderEntries()))
        reloadSections();
    updateImageBrowserButton();
}

// Compares entries by object identity, not by name, because a row bound to a replaced object would
// miss that download's change notices. With no folder or no sections there is nothing to compare
// and the answer is true.
bool DownloadManagerViewController::rowsShowFolderEntries() const
{
    if (!m_folder || sections().empty())
        return true;
    const auto& cells = sections().front().cells;
    const auto& files = m_folder->files();
    // Must come before the loop, which uses one index for both lists.
    if (cells.size() != files.size())
        return false;
    for (std::size_t row = 0; row < cells.size(); ++row) {
        auto* cell = dynamic_cast<DownloadCell*>(cells[row].get());
        // Cells of another type are passed over and do not force a reload.
        if (cell && cell->file() != files[row])
            return false;
    }
    return true;
}

void DownloadManagerViewController::viewDidDisappear(bool animated)
{
    TableViewController::viewDidDisappear(animated);
    if (!m_finishedHandler)
        return;
    // Going away for good: dismissed with whatever holds it, or taken off its navigation stack.
    // Only being covered by another screen keeps the handler.
    bool goesAway = isBeingDismissed(*this) || !parent();
    if (!goesAway)
        return;
    // The handler is taken out and the member cleared before the call, so a second disappearance
    // cannot run it again, and it stays alive in the local variable even if it releases this
    // screen. Clearing is explicit because a moved-from std::function may still hold something.
    auto handler = std::move(m_finishedHandler);
    m_finishedHandler = nullptr;
    handler();
}

} // namespace vu
