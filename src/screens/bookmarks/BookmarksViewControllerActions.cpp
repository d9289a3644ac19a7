// The bar buttons of an editable bookmark folder: sorting, adding, moving and deleting the
// selection, and the select-all menu of edit mode.

#include "screens/bookmarks/BookmarksViewController.h"

#include "models/bookmarks/BookmarkItems.h"
#include "models/bookmarks/Bookmarks.h"
#include "screens/bookmarks/BookmarksEditViewController.h"
#include "commands/CommandTab.h"
#include "ui/menus/PopupMenuController.h"
#include "ui/shell/BrowserPane.h"
#include "ui/shell/ResponderLookup.h"
#include "foundation/locale/LocalizedString.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationController.h"
#include "ui/controls/AlertController.h"
#include "users/Settings.h"
#include "users/User.h"

namespace vu {

namespace {

    // Turns a handler's weak reference back into this screen. The result is null once the screen
    // is gone, so callers test it first; a non-null result also keeps the screen alive until the
    // handler returns.
    std::shared_ptr<BookmarksViewController> actionScreenOf(const std::weak_ptr<platform::Responder>& weak)
    {
        return std::dynamic_pointer_cast<BookmarksViewController>(weak.lock());
    }

    // The values are positions in the list built by showAddMenu, where the empty divider items
    // count too: dividers sit at 2, 5 and 7, so "AddFolder" is 3 and "RestoreBackup" is 8.
    // Inserting or reordering a menu entry means changing these numbers with it.
    enum class AddChoice { pageFromTab = 0, bookmark = 1, folder = 3, smartFolder = 4, separator = 6, backups = 8 };

    // Builds an entry from a text key and a comma-separated list of icon names.
    PopupItem menuItem(std::string_view key, std::string icons)
    {
        PopupItem item;
        item.title = localizedString(key);
        std::vector<std::string> names;
        // Cuts the list at its commas. "a,b" gives "a" and "b", and a string without a comma gives
        // itself as the single name. The loop ends at the last piece, where find reports no
        // further comma.
        for (std::size_t start = 0; start <= icons.size();) {
            auto comma = icons.find(',', start);
            names.push_back(icons.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
            if (comma == std::string::npos)
                break;
            start = comma + 1;
        }
        item.icon = std::move(names);
        return item;
    }

} // namespace

// Made with the first bar items the screen is asked for: their actions hold the screen weakly,
// which its constructor cannot.
void BookmarksViewController::makeBarButtons()
{
    // The four buttons are made together, so m_sortButton stands for the whole set. Every bar item
    // getter calls this method, and later calls return here, which keeps the same button objects
    // and their enabled state. A screen without m_hasBarButtons leaves all four null.
    if (!m_hasBarButtons || m_sortButton)
        return;
    // The screen owns the buttons and the buttons own their handlers; a strong reference in a
    // handler would close that circle and the screen would never be freed.
    auto weak = std::weak_ptr<platform::Responder>(weak_from_this());
    auto button = [&](std::string_view symbol, std::string action, std::string_view label, auto perform) {
        auto item = platform::BarButtonItem::make(std::nullopt, platform::Image::systemImage(std::string(symbol)),
            platform::BarButtonItem::Style::Plain, std::move(action), [weak, perform](platform::BarButtonItem&) {
                if (auto screen = actionScreenOf(weak))
                    perform(*screen);
            });
        item->setAccessibilityLabel(localizedString(label));
        return item;
    };
    // The button is read from the screen at the time of the tap rather than captured, because a
    // button whose own handler held it would keep itself alive.
    m_sortButton = button("list.number", "sortAction:", "Sort", [](BookmarksViewController& screen) { screen.showSortMenu(screen.m_sortButton); });
    m_addButton = platform::BarButtonItem::makeSystem(platform::BarButtonItem::SystemItem::Add, "addAction:", [weak](platform::BarButtonItem&) {
        if (auto screen = actionScreenOf(weak))
            screen->showAddMenu(screen->m_addButton);
    });
    m_addButton->setAccessibilityLabel(localizedString("Add"));
    m_moveButton = button("questionmark.folder", "moveAction:", "Move", [](BookmarksViewController& screen) { screen.showMoveMenu(screen.m_moveButton); });
    m_trashButton = button("trash", "deleteSelectionAction:", "Delete", [](BookmarksViewController& screen) { screen.deleteSelectionAction(); });
    // Nothing is selected yet; selectionChanged switches both buttons on with the first selected
    // row.
    m_moveButton->setEnabled(false);
    m_trashButton->setEnabled(false);
}

// The bar getters return an empty list, not an absent value, when the screen has no buttons of its
// own. This one and rightBarItems serve normal mode, the two editing getters serve edit mode.
std::optional<TableViewController::BarItems> BookmarksViewController::leftBarItems()
{
    makeBarButtons();
    return m_sortButton ? BarItems { m_sortButton } : BarItems {};
}

std::optional<TableViewController::BarItems> BookmarksViewController::rightBarItems()
{
    makeBarButtons();
    return m_addButton ? BarItems { m_addButton } : BarItems {};
}

std::optional<TableViewController::BarItems> BookmarksViewController::editingLeftBarItems()
{
    makeBarButtons();
    return m_moveButton ? BarItems { m_moveButton } : BarItems {};
}

std::optional<TableViewController::BarItems> BookmarksViewController::editingRightBarItems()
{
    makeBarButtons();
    return m_trashButton ? BarItems { m_trashButton } : BarItems {};
}

// An absent selection counts as an empty one and disables moving and deleting. The buttons may
// still be null here, either because no bar items were asked for yet or because the folder has
// none.
void BookmarksViewController::selectionChanged(const std::optional<std::vector<IndexPath>>& selected)
{
    bool any = selected && !selected->empty();
    for (auto* button : { m_moveButton.get(), m_trashButton.get() }) {
        if (button)
            button->setEnabled(any);
    }
}

// MARK: Sorting

void BookmarksViewController::showSortMenu(std::shared_ptr<platform::BarButtonItem> sender)
{
    // The order of the keys matters: the chosen position goes to sortFolder as the sort kind, so 0
    // is the title and 4 the date.
    std::vector<PopupItem> items;
    for (auto key : { "SortByTitle", "SortByURL", "SortByFolder", "SortByLabel", "SortByDate" })
        items.push_back(menuItem(key, "arrow.up.arrow.down.square"));
    // Preselects the direction used last time: 0 is "Ascending", 1 is "Descending". Without a user
    // or a stored true value it is descending.
    bool ascending = user() && user()->settings().boolForKey("bookmarkSortAscending");
    auto weak = std::weak_ptr<platform::Responder>(weak_from_this());
    PopupMenuController::present(std::move(items), std::nullopt,
        std::vector<std::string> { localizedString("Ascending"), localizedString("Descending") }, ascending ? 0 : 1,
        std::move(sender), std::nullopt, *this, -1, [weak](int kind, std::optional<int> option) {
            auto screen = actionScreenOf(weak);
            auto* bookmarks = screen ? screen->store() : nullptr;
            // Kinds outside the five entries, such as a negative position, change neither the
            // setting nor the folder.
            if (!bookmarks || kind < 0 || kind > 4)
                return;
            // An absent option compares unequal to 0 and so counts as descending.
            bool ascending = option == 0;
            screen->user()->settings().setValue(platform::Value(ascending), "bookmarkSortAscending");
            bookmarks->noteFolderChanged(screen->m_folderId);
            // The rows are rebuilt only when sortFolder reports success; the direction has been
            // saved in either case.
            if (bookmarks->sortFolder(screen->m_folderId, true, ascending, kind))
                screen->reloadSections();
        });
}

// MARK: Adding

void BookmarksViewController::showAddMenu(std::shared_ptr<platform::BarButtonItem> sender)
{
    std::vector<PopupItem> items { menuItem("AddPageFromTab", "globe"), menuItem("AddBookmark", "bookmark.circle"), PopupItem {},
        menuItem("AddFolder", "folder"), menuItem("AddSmartFolder", "folder.badge.gearshape,folder.badge.questionmark"), PopupItem {},
        menuItem("AddSeparator", "minus") };
    // The restore entry comes last, behind its own divider, so the positions of the other entries
    // are the same with or without backups.
    if (store() && store()->userBackupDates()) {
        items.push_back(PopupItem {});
        items.push_back(menuItem("RestoreBackup", "arrow.uturn.backward.circle"));
    }
    auto weak = std::weak_ptr<platform::Responder>(weak_from_this());
    PopupMenuController::present(std::move(items), std::nullopt, std::nullopt, std::nullopt, std::move(sender), std::nullopt, *this, -1,
        [weak](int position, std::optional<int>) {
            if (auto screen = actionScreenOf(weak))
                screen->performAddMenuChoice(position);
        });
}

// Runs the entry at a menu position. Positions that match no AddChoice value, such as the divider
// at 2, fall through the switch and merely rebuild the rows. Without a store nothing happens.
void BookmarksViewController::performAddMenuChoice(int position)
{
    auto* bookmarks = store();
    if (!bookmarks)
        return;
    switch (static_cast<AddChoice>(position)) {
    case AddChoice::pageFromTab: {
        auto* pane = browserViewController(static_cast<platform::ViewController&>(*this));
        auto* tab = pane ? pane->activeCommandTab() : nullptr;
        if (!tab) {
            reloadSections();
            return;
        }
        platform::Dictionary item { { "title", platform::Value(tab->title()) } };
        // A tab without an address still gives an item, with the title alone.
        if (auto url = tab->pageAddress())
            item.insert_or_assign("url", platform::Value(url->absoluteString()));
        addAndEdit(std::move(item));
        return;
    }
    case AddChoice::bookmark:
        addAndEdit(makeBookmarkItem(std::nullopt, std::nullopt));
        return;
    case AddChoice::folder:
        addAndEdit({ { "childs", platform::Value(platform::Array {}) }, { "title", platform::Value(localizedString("Folder")) },
            { "id", platform::Value(makeNodeId()) } });
        return;
    case AddChoice::smartFolder:
        addAndEdit(makeSmartFolderItem(std::nullopt));
        return;
    case AddChoice::separator:
        // A separator has nothing to edit, so it is added directly instead of through addAndEdit.
        bookmarks->addItems(makeSeparatorItem(), m_folderId, std::nullopt, true);
        reloadSections();
        return;
    case AddChoice::backups: {
        auto dates = bookmarks->userBackupDates().value_or(std::vector<std::string> {});
        // The count is taken before the delete entry is appended, which makes it the position of
        // that entry. With three backups, choices 0 to 2 restore and choice 3 deletes. The handler
        // captures this count, so the meaning of a choice stays tied to the list that was shown.
        int backups = static_cast<int>(dates.size());
        dates.push_back(localizedString("DeleteBackup"));
        auto weak = std::weak_ptr<platform::Responder>(weak_from_this());
        AlertController::choose(localizedString("Backup"), localizedString("BookmarkRestoreMessage"), std::move(dates), true, this,
            [weak, backups](std::optional<int> choice) {
                auto screen = actionScreenOf(weak);
                if (screen && choice)
                    screen->restoreBackup(*choice, backups);
            });
        reloadSections();
        return;
    }
    }
    reloadSections();
}

// Stores the item in the shown folder first and then opens the editor on what addItems returned.
// The item is therefore in the tree before the user edits anything. Requires a store, which
// performAddMenuChoice has checked, and a user for the editor.
void BookmarksViewController::addAndEdit(platform::Dictionary item)
{
    auto* bookmarks = store();
    auto stored = bookmarks->addItems(std::move(item), m_folderId, std::nullopt, true);
    auto* navigation = navigationController();
    // If the item was not stored, or there is no navigation controller to push on, the editor is
    // skipped and the rows are rebuilt from the store.
    if (!stored || !navigation) {
        reloadSections();
        return;
    }
    auto weak = std::weak_ptr<platform::Responder>(weak_from_this());
    auto editor = std::make_shared<BookmarksEditViewController>(*user(), *stored, m_folderId, [weak] {
        if (auto screen = actionScreenOf(weak))
            screen->reloadSections();
    });
    // A read-only screen leaves the store's navigation stack untouched.
    if (!m_readOnly)
        bookmarks->pushNavigationEntry("", m_folderId, m_isFavoritesFolder);
    navigation->pushViewController(editor, true);
}

// Handles a choice from the backup list, where `backups` is the number of dates in front of the
// delete entry: a choice equal to it removes the backups after a further confirmation, a smaller
// one restores that backup.
void BookmarksViewController::restoreBackup(int choice, int backups)
{
    auto* bookmarks = store();
    if (!bookmarks)
        return;
    if (choice == backups) {
        auto weak = std::weak_ptr<platform::Responder>(weak_from_this());
        AlertController::confirm(localizedString("Delete"), localizedString("DeleteDataDescription"), this, [weak](bool confirmed) {
            auto screen = actionScreenOf(weak);
            if (confirmed && screen && screen->store())
                screen->store()->removeUserBackups();
        });
        return;
    }
    bookmarks->restoreUserBackup(choice);
    // The folder is looked up again by id after the restore, because the tree may have changed. It
    // must exist and still have a child list for this screen to go on showing it.
    auto* folder = bookmarks->nodeWithId(m_folderId);
    if (folder && childsOf(*folder)) {
        reloadSections();
        return;
    }
    // The restored tree lacks the shown folder: the first folder screen from the bottom shows the new root.
    BookmarksViewController* rootScreen = this;
    if (auto* navigation = navigationController()) {
        for (const auto& screen : navigation->viewControllers()) {
            auto* candidate = dynamic_cast<BookmarksViewController*>(screen.get());
            // Screens without a folder id are passed over. If no screen qualifies, this one takes
            // over the root.
            if (candidate && candidate->m_folderId) {
                rootScreen = candidate;
                navigation->popToViewController(*candidate, false);
                // Leaving the loop at once matters, since the pop changes the list of screens
                // being walked. The pop may also remove this screen; the caller's strong reference
                // keeps it alive to the end of the method.
                break;
            }
        }
    }
    auto* root = bookmarks->nodeWithId(std::nullopt);
    // The id is replaced before the reload, so that the rows are built for the new root and not
    // for the folder that is gone.
    rootScreen->m_folderId = root ? std::optional(std::string(nodeText(*root, "id"))) : std::nullopt;
    rootScreen->reloadSections();
}

// MARK: The selection

std::vector<platform::Dictionary> BookmarksViewController::selectedNodes()
{
    std::vector<platform::Dictionary> nodes;
    auto selected = selectedIndexPaths();
    auto* bookmarks = store();
    auto* folder = bookmarks ? bookmarks->nodeWithId(m_folderId) : nullptr;
    auto* childs = folder ? childsOf(*folder) : nullptr;
    if (!selected || !childs)
        return nodes;
    for (const auto& path : *selected) {
        // Rows beyond the child list and children that are not dictionaries are left out, so the
        // result can be shorter than the selection.
        if (path.row >= 0 && path.row < static_cast<int>(childs->size())) {
            if (auto* node = (*childs)[static_cast<std::size_t>(path.row)].dictionary())
                nodes.push_back(*node);
        }
    }
    return nodes;
}

void BookmarksViewController::showMoveMenu(std::shared_ptr<platform::BarButtonItem> sender)
{
    auto nodes = selectedNodes();
    auto* bookmarks = store();
    if (nodes.empty() || !bookmarks)
        return;
    // A folder never goes into itself or below itself: neither is offered.
    std::vector<std::string> excluded;
    // Only nodes with a child list need excluding; for bookmarks and separators alone the excluded
    // list stays empty.
    for (const auto& node : nodes) {
        if (hasChilds(node))
            excluded.emplace_back(nodeText(node, "id"));
    }
    auto targets = bookmarks->folderList(excluded);
    std::vector<PopupItem> items;
    // Preselects the folder the nodes are in now; position 0 is used when that folder is not among
    // the targets.
    int selection = 0;
    for (std::size_t index = 0; index < targets.size(); ++index) {
        PopupItem item;
        // Two spaces per level show the nesting: a folder at depth 3 is indented by six.
        item.title = std::string(static_cast<std::size_t>(targets[index].depth) * 2, ' ') + targets[index].title;
        item.image = targets[index].icon;
        item.icon = std::vector<std::string> { "folder" };
        items.push_back(std::move(item));
        if (targets[index].id == m_folderId && selection == 0)
            selection = static_cast<int>(index);
    }
    auto weak = std::weak_ptr<platform::Responder>(weak_from_this());
    // The handler captures the nodes and targets as they were when the menu opened. There is one
    // item per target and no divider, so the position indexes `targets` directly.
    PopupMenuController::present(std::move(items), std::nullopt, std::nullopt, std::nullopt, std::move(sender), std::nullopt, *this, selection,
        [weak, nodes, targets](int position, std::optional<int>) {
            auto screen = actionScreenOf(weak);
            auto* bookmarks = screen ? screen->store() : nullptr;
            if (!bookmarks || position < 0 || position >= static_cast<int>(targets.size()))
                return;
            const auto& target = targets[static_cast<std::size_t>(position)].id;
            for (const auto& node : nodes)
                bookmarks->updateItem(node, screen->m_folderId, target);
            // A selection consists of row positions, which would name other nodes after the move,
            // so it is cleared before the rows are rebuilt.
            screen->selectAllRows("none");
            screen->reloadSections();
        });
}

// Collects the nodes before asking, so a confirmation deletes what was selected when the button
// was tapped, even if the selection has changed since.
void BookmarksViewController::deleteSelectionAction()
{
    auto nodes = selectedNodes();
    if (nodes.empty())
        return;
    auto weak = std::weak_ptr<platform::Responder>(weak_from_this());
    AlertController::confirmDelete(user(), false, this, [weak, nodes](bool confirmed) {
        auto screen = actionScreenOf(weak);
        auto* bookmarks = screen ? screen->store() : nullptr;
        if (!confirmed || !bookmarks)
            return;
        // Works through nodes instead of row numbers, as each removal shifts the rows below it.
        for (const auto& node : nodes)
            bookmarks->removeItem(node, screen->m_folderId);
        screen->selectAllRows("none");
        screen->reloadSections();
    });
}

// Extends the inherited menu with a select and a deselect entry per kind of node. The deselect id
// is the select id with "x" in front, for example "folder" and "xfolder"; selectionState takes
// these ids apart, so both methods must change together.
std::vector<std::map<std::string, std::string>> BookmarksViewController::selectAllMenuItems()
{
    auto items = TableViewController::selectAllMenuItems();
    auto group = [&](std::string_view select, std::string_view selectIcon, std::string_view deselect, std::string id) {
        items.push_back({});
        items.push_back({ { "title", localizedString(select) }, { "icon", std::string(selectIcon) }, { "id", id } });
        items.push_back({ { "title", localizedString(deselect) }, { "icon", "circle" }, { "id", "x" + id } });
    };
    group("SelectFolders", "folder.circle", "DeselectFolders", "folder");
    group("SelectBookmarks", "bookmark.circle", "DeselectBookmarks", "bookmark");
    group("SelectSeparators", "minus.circle", "DeselectSeparators", "separator");
    return items;
}

// Answers what a select-all menu entry means for one row: true to select, false to deselect, no
// value when the entry does not concern that kind of row. "xbookmark" gives false for a bookmark
// and no value for a folder. "all" and "none" keep their inherited meaning.
std::optional<bool> BookmarksViewController::selectionState(IndexPath path, const std::optional<std::string>& menuId)
{
    if (menuId == "all" || menuId == "none")
        return TableViewController::selectionState(path, menuId);
    auto* node = nodeAt(path.row);
    if (!node || !menuId)
        return std::nullopt;
    // None of the kind names begins with "x", so the first letter alone tells deselecting from
    // selecting, and the suffix tests below match both forms.
    bool wanted = !menuId->starts_with("x");
    if (menuId->ends_with("folder"))
        return hasChilds(*node) ? std::optional(wanted) : std::nullopt;
    // A bookmark is recognised by exclusion: neither a separator nor a node with children.
    if (menuId->ends_with("bookmark"))
        return !isSeparator(*node) && !hasChilds(*node) ? std::optional(wanted) : std::nullopt;
    if (menuId->ends_with("separator"))
        return isSeparator(*node) ? std::optional(wanted) : std::nullopt;
    return std::nullopt;
}

} // namespace vu
