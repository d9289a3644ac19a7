/*
 * Lists the items of one or more collections as table rows and turns taps, switches, deletions and
 * moves on those rows into calls on the collections. The constructor resolves the key into
 * m_storages, viewDidLoad fills m_panelSections, and buildSections then walks the panel, where the
 * nth list placeholder takes the nth storage. While building, it records each placeholder's
 * PanelInfo and each storage's section, which openItem, didMoveRow and selectAllRows read later.
 * Opening an item pushes another instance of this screen or the item editor, and both report back
 * through a closure that rebuilds the list.
 */
#include "ui/editors/CollectionViewController.h"

#include "foundation/collections/ItemsCollectionUIProtocol.h"
#include "ui/editors/CollectionCell.h"
#include "ui/editors/CollectionDetailViewController.h"
#include "ui/editors/PanelRows.h"
#include "foundation/locale/LocalizedString.h"
#include "foundation/rules/DictionaryValues.h"
#include "foundation/storage/PropertyList.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SplitViewController.h"
#include "ui/editors/SettingsRows.h"
#include "ui/controls/ImageRoutines.h"
#include "ui/tables/ViewControllerPresentation.h"
#include "users/DictionaryReaders.h"

namespace vu {

namespace {

// Panel rows whose "controller" names this screen open it for the row's lists and panels.
[[maybe_unused]] const bool collectionViewControllerRegistered = [] {
    // The constant exists so that its initializer performs the registration during static
    // initialization.
    SettingsRows::registerScreen("CollectionViewController",
        [](const platform::Dictionary& row, const std::optional<std::string>& sessionId,
            const std::optional<std::string>&, TableViewController& from) -> std::shared_ptr<platform::ViewController> {
            // A missing value and one that is not a string both become nullopt, so the constructor
            // sees a badly typed entry as an absent one.
            auto text = [&row](std::string_view key) -> std::optional<std::string> {
                auto* value = platform::find(row, key);
                return value && value->isString() ? std::optional(*value->string()) : std::nullopt;
            };
            // A screen opened from a panel row has no parent storage, so hasItemBinding() is false
            // for it.
            return std::make_shared<CollectionViewController>(from.user(), sessionId, text("key"), text("defaultPanel"),
                text("editPanel"), nullptr, nullptr);
        });
    return true;
}();

// The screen, held weakly by the closures of its rows and of the screens it opens.
std::function<std::shared_ptr<CollectionViewController>()> weakScreen(CollectionViewController& screen)
{
    // The weak pointer is empty until a shared_ptr owns the screen, so this must not be called
    // from the constructor.
    std::weak_ptr<platform::Responder> weak = screen.weak_from_this();
    return [weak] { return std::static_pointer_cast<CollectionViewController>(weak.lock()); };
}

} // namespace

CollectionViewController::CollectionViewController(User* user, std::optional<std::string> sessionId,
    std::optional<std::string> key, std::optional<std::string> defaultId, std::optional<std::string> editPanelId,
    Collection parentStorage, FinishedHandler finishedHandler)
    : TableViewController(platform::TableViewStyle::InsetGrouped)
    , m_finishedHandler(std::move(finishedHandler))
    , m_editPanelId(std::move(editPanelId))
    , m_defaultId(std::move(defaultId))
    , m_key(std::move(key))
    , m_sessionId(std::move(sessionId))
    , m_parentStorage(std::move(parentStorage))
{
    // Reads m_key because the parameter has already been moved from.
    navigationItem().setTitle(localizedString(m_key.value_or("Settings")));
    setUser(user);
    setSupportsSearch(true);
    setSearchKeepsEmptySections(true);
    setOptimalPreferredWidth(380.0);
    // Without a key m_storages stays empty and the screen shows just its panel; the methods below
    // test for that before they call front().
    if (!m_key)
        return;
    auto resolved = CollectionIdentifiers::resolve(user, *m_key);
    m_storages = std::move(resolved.storages);
    // The index of a nested key is kept because, together with m_parentStorage, it makes
    // hasItemBinding() true.
    if (resolved.hasNestedForm) {
        m_index = resolved.index;
        navigationItem().setTitle(resolved.title);
    }
}

CollectionViewController::~CollectionViewController() = default;

void CollectionViewController::viewDidLoad()
{
    TableViewController::viewDidLoad();
    if (auto* split = splitViewController(); split && split->isCollapsed())
        addCloseButton(*this);
    // The isRecords check has to come first, since the loop dereferences array() and dictionary()
    // untested. If the panel is missing or has another shape, m_panelSections stays empty and
    // buildSections lists the first collection alone.
    if (auto panel = PropertyList::load(m_defaultId, "plist"); panel && isRecords(*panel)) {
        for (auto& section : *panel->array())
            m_panelSections.push_back(*section.dictionary());
    }
}

void CollectionViewController::willMoveToParent(platform::ViewController* parent)
{
    TableViewController::willMoveToParent(parent);
    // A null parent means removal from the container. The flag is stored because viewDidDisappear
    // needs the answer later, and joining a parent again resets it.
    m_isMovingFromParent = parent == nullptr;
}

// Tells a final exit from a temporary one: a screen covered by a pushed screen also disappears,
// but it is neither leaving its parent nor being dismissed, so the finished handler must wait.
bool CollectionViewController::isGoingAwayForGood() const
{
    if (m_isMovingFromParent)
        return true;
    return isBeingDismissed(*this);
}

void CollectionViewController::viewDidDisappear(bool animated)
{
    TableViewController::viewDidDisappear(animated);
    if (!m_finishedHandler || !isGoingAwayForGood())
        return;
    // The member is emptied before the call, so the handler runs at most once even if it leads
    // back here. The explicit nullptr is needed because a moved-from std::function has an
    // unspecified state.
    auto handler = std::move(m_finishedHandler);
    m_finishedHandler = nullptr;
    handler();
}

void CollectionViewController::buildSections()
{
    // Index -1 stands for the collection listed without a placeholder. Its empty PanelInfo sends
    // openItem to the item editor, unless openItem can borrow the entry under 0.
    m_storagePanelInfo.insert_or_assign(-1, PanelInfo {});
    BuildState state;
    for (auto& section : m_panelSections)
        buildPanelSection(section, state);
    // The counter starts at -1 and buildListPlaceholder raises it, so 0 or more means the panel
    // has placed its lists itself.
    if (state.placeholderCounter >= 0 || m_storages.empty())
        return;
    // Without placeholders the first collection is listed alone after the panel.
    auto& storage = m_storages.front();
    auto& collection = *storage.collection;
    int section = addSection(collection.title(), nullptr, collection.itemsDescription());
    storage.sectionIndex = section;
    for (int row = 0; row < collection.count(); ++row) {
        if (auto item = collection.item(row))
            addCell(makeCell(*item, storage.collection, -1, std::nullopt, row, std::nullopt, std::nullopt), section);
    }
}

// Gives the placeholder the next counter and fills its section from the matching storage. Returns
// false when there is no storage to show.
bool CollectionViewController::buildListPlaceholder(const platform::Dictionary& row, int section, BuildState& state)
{
    auto text = [&row](std::string_view key) -> std::optional<std::string> {
        auto* value = platform::find(row, key);
        return value && value->isString() ? std::optional(*value->string()) : std::nullopt;
    };
    PanelInfo info { text("key"), text("defaultPanel"), text("editPanel"), dictionaryBool("isCollection", row) };
    int counter = ++state.placeholderCounter;
    m_storagePanelInfo.insert_or_assign(counter, info);
    if (m_storages.empty())
        return false;
    // Counter 0 and counters past the end use the first storage: with two storages, counters 0, 1
    // and 2 show storages 0, 1 and 0. The cells still carry the counter itself as their storage
    // index.
    bool inRange = counter > 0 && counter < static_cast<int>(m_storages.size());
    auto& storage = inRange ? m_storages[counter] : m_storages.front();
    storage.sectionIndex = section;
    auto count = storage.collection->count();
    // A lone collection of 249 items gets its cells now, one of 250 gets lazy rows. With several
    // storages the cells are built at once whatever the count, because makeLazyCell reads from the
    // first storage.
    if (count < kLazyRowThreshold || m_storages.size() > 1) {
        for (int item = 0; item < count; ++item) {
            if (auto record = storage.collection->item(item))
                addCell(makeCell(*record, storage.collection, counter, info.key, item, info.defaultPanel, info.editPanel),
                    section);
        }
        return true;
    }
    addLazyCells(count, section);
    return true;
}

std::shared_ptr<TableViewCell> CollectionViewController::makeLazyCell(IndexPath indexPath)
{
    // Lazy rows are added for placeholders, which live in panel sections, so a section past the
    // panel has none.
    if (indexPath.section >= static_cast<int>(m_panelSections.size()) || m_storages.empty())
        return nullptr;
    auto& storage = m_storages.front();
    // Repeats the threshold test of buildListPlaceholder, as the collection may have shrunk since
    // the rows were added.
    if (storage.collection->count() < kLazyRowThreshold)
        return nullptr;
    auto item = storage.collection->item(indexPath.row);
    if (!item)
        return nullptr;
    // A lazy row carries no PanelInfo, so the panel ids are read again from the section's first
    // list placeholder. isCollection can stay false here: makeCell does not take it, and openItem
    // looks it up in m_storagePanelInfo.
    PanelInfo info;
    if (auto rows = arrayValue("items", m_panelSections[indexPath.section])) {
        for (auto& row : *rows) {
            auto* record = row.dictionary();
            if (!record || intValue("type", *record) != PanelRowType::kListPlaceholder)
                continue;
            auto text = [record](std::string_view key) -> std::optional<std::string> {
                auto* value = platform::find(*record, key);
                return value && value->isString() ? std::optional(*value->string()) : std::nullopt;
            };
            info = { text("key"), text("defaultPanel"), text("editPanel"), false };
            break;
        }
    }
    return makeCell(*item, storage.collection, 0, info.key, indexPath.row, info.defaultPanel, info.editPanel);
}

std::shared_ptr<TableViewCell> CollectionViewController::makeCell(const platform::Dictionary& item, Collection collection,
    int storageIndex, std::optional<std::string> identifier, int row, std::optional<std::string> defaultPanel,
    std::optional<std::string> editPanel)
{
    auto cell = collection->makeCell(item, row);
    if (!cell)
        cell = std::make_shared<CollectionCell>();
    auto screen = weakScreen(*this);
    std::weak_ptr<platform::Responder> weakCell = cell->weak_from_this();
    // The row is looked up when a handler runs, because deletions and moves shift rows: once row 2
    // is gone, the cell made for row 5 shows item 4. The cell is held weakly since it stores these
    // handlers itself, and a strong pointer would keep it alive forever.
    auto cellRow = [screen, weakCell]() -> std::optional<int> {
        auto self = screen();
        auto cell = std::static_pointer_cast<TableViewCell>(weakCell.lock());
        if (!self || !cell)
            return std::nullopt;
        auto indexPath = self->indexPathForCell(*cell);
        return indexPath ? std::optional(indexPath->row) : std::nullopt;
    };
    if (collection->isSingleChoice() || collection->showsEnabledSwitch()) {
        cell->setCheckHandler([screen, weakCell, collection](bool checked) {
            auto self = screen();
            auto cell = std::static_pointer_cast<CollectionCell>(weakCell.lock());
            if (self && cell)
                self->checkItem(*cell, collection, checked);
        });
    }
    if (collection->allowsEditing()) {
        cell->setSelectHandler([screen, cellRow, collection, storageIndex, identifier, defaultPanel, editPanel] {
            auto self = screen();
            auto row = cellRow();
            if (self && row)
                self->openItem(*row, collection, storageIndex, identifier, defaultPanel, editPanel);
        });
    }
    if (collection->allowsDeleting()) {
        cell->setDeleteHandler([cellRow, collection] {
            if (auto row = cellRow())
                collection->removeItem(*row);
        });
    }
    // Must follow the handler setup above. A row that can be neither opened nor deleted loses its
    // accessory and its selection highlight.
    if (!cell->selectHandler() && !cell->deleteHandler()) {
        cell->setAccessoryType(platform::TableViewCellAccessoryType::None);
        cell->setSelectionStyle(platform::TableViewCellSelectionStyle::None);
    }
    if (collection->allowsReordering())
        cell->setMovable(true);
    return cell;
}

void CollectionViewController::checkItem(CollectionCell& cell, const Collection& collection, bool checked)
{
    auto indexPath = indexPathForCell(cell);
    if (!indexPath)
        return;
    // The false limits the change to this row; selectAllRows passes true there to reach all items.
    collection->setEnabled(indexPath->row, false, checked);
    if (!collection->isSingleChoice())
        return;
    // The list's own section is walked too: a single-choice list shown inside the panel's
    // sections unchecks its other rows as well.
    forEachCollectionCell(
        [&](CollectionCell& other, int, int row) {
            // Checking row 2 of a four-row list leaves row 2 alone and clears rows 0, 1 and 3,
            // each in its cell and in the collection so that the two agree.
            if (row == indexPath->row)
                return;
            other.setChecked(false);
            collection->setEnabled(row, false, false);
        },
        indexPath->section);
}

void CollectionViewController::forEachCollectionCell(
    const std::function<void(CollectionCell&, int section, int row)>& visit, std::optional<int> alsoSection)
{
    auto visitSection = [&](int section) {
        auto& cells = sections()[section].cells;
        for (int row = 0; row < static_cast<int>(cells.size()); ++row) {
            // The cast skips rows of other kinds, such as plain settings rows.
            if (auto* cell = dynamic_cast<CollectionCell*>(cells[row].get()))
                visit(*cell, section, row);
        }
    };
    int count = static_cast<int>(sections().size());
    // Relies on the panel's sections coming first in the table, one for each entry of
    // m_panelSections.
    int first = static_cast<int>(m_panelSections.size());
    // The upper bound prevents a double visit: with two panel sections, section 1 is visited here,
    // while section 2 is left to the loop below.
    if (alsoSection && *alsoSection >= 0 && *alsoSection < std::min(first, count))
        visitSection(*alsoSection);
    for (int section = first; section < count; ++section)
        visitSection(section);
}

// Returns null for an index out of range, with no fallback to the first storage as in
// buildListPlaceholder.
CollectionViewController::Collection CollectionViewController::storageAt(int storageIndex) const
{
    if (storageIndex < 0 || storageIndex >= static_cast<int>(m_storages.size()))
        return nullptr;
    return m_storages[storageIndex].collection;
}

void CollectionViewController::openItem(int row, Collection collection, int storageIndex,
    std::optional<std::string> identifier, std::optional<std::string> defaultPanel, std::optional<std::string> editPanel)
{
    auto item = collection->item(row);
    if (!item)
        return;
    // A row listed without a placeholder has no panels of its own, so with a single storage it
    // borrows those recorded under counter 0.
    if (storageIndex < 0 && m_storages.size() == 1 && !defaultPanel && !editPanel) {
        if (auto info = m_storagePanelInfo.find(0); info != m_storagePanelInfo.end()) {
            defaultPanel = info->second.defaultPanel;
            editPanel = info->second.editPanel;
            storageIndex = 0;
        }
    }
    // An item opens as a sub-list if its placeholder says isCollection, or if it came from a
    // placeholder while the screen has several storages. With one storage, index 0 and
    // isCollection false, the item editor opens.
    auto info = m_storagePanelInfo.find(storageIndex);
    bool nested = (info != m_storagePanelInfo.end() && info->second.isCollection)
        || (storageIndex >= 0 && m_storages.size() != 1);
    auto screen = weakScreen(*this);
    std::shared_ptr<platform::ViewController> next;
    if (nested) {
        // Row 3 under the identifier "lists" gives "#3#lists". Without an identifier this screen's
        // own key is used, so nesting stacks up: row 3 under "#1#lists" gives "#3##1#lists".
        auto key = "#" + std::to_string(row) + "#" + identifier.value_or(m_key.value_or(""));
        next = std::make_shared<CollectionViewController>(user(), m_sessionId, std::move(key), std::move(defaultPanel),
            std::move(editPanel), collection, [screen] {
                if (auto self = screen())
                    self->rebuild();
            });
    } else {
        // The edit panel handed in with the row wins over the screen's own.
        next = std::make_shared<CollectionDetailViewController>(user(), editPanel ? editPanel : m_editPanelId,
            std::move(*item), collection, row, [screen, collection, row](const platform::Dictionary& edited) {
                auto self = screen();
                if (!self)
                    return;
                // The edit is stored before the rebuild, so that the new rows are made from the
                // changed item.
                collection->replaceItem(row, edited, true, true);
                self->rebuild();
            });
    }
    if (auto* navigation = navigationController())
        navigation->pushViewController(std::move(next), true);
}

void CollectionViewController::didMoveRow(IndexPath from, IndexPath to, const std::optional<std::string>&)
{
    if (m_storages.empty())
        return;
    // The section recorded at build time identifies the collection, with the first one as
    // fallback. The target section is not consulted: a move stays within one collection.
    auto storage = std::ranges::find(m_storages, from.section, &CollectionStorage::sectionIndex);
    auto& collection = storage != m_storages.end() ? *storage->collection : *m_storages.front().collection;
    collection.moveItem(from.row, to.row);
}

void CollectionViewController::selectAllRows(std::optional<std::string> menuId)
{
    // Any other id, nullopt included, leaves the items unchanged.
    if (menuId != "all" && menuId != "none")
        return;
    bool on = menuId == "all";
    auto& table = tableView();
    for (int displayed = 0; displayed < numberOfSections(table); ++displayed) {
        ItemsCollectionUIProtocol* collection = nullptr;
        // A single storage serves each displayed section. With several, a section that no storage
        // has recorded is skipped.
        if (m_storages.size() == 1) {
            collection = m_storages.front().collection.get();
        } else if (auto storage = std::ranges::find(m_storages, displayed, &CollectionStorage::sectionIndex);
                   storage != m_storages.end()) {
            collection = storage->collection.get();
        }
        if (!collection)
            continue;
        // Switches the whole collection, including items whose lazy cells do not exist yet; the
        // loop then brings the existing cells into line.
        collection->setEnabled(0, true, on);
        for (auto& cell : cellsOfSection(displayed)) {
            if (auto* collectionCell = dynamic_cast<CollectionCell*>(cell.get()))
                collectionCell->setChecked(on);
        }
    }
}

// Filters list rows by their cell's text but keeps settings rows visible. The first row decides
// for a whole panel section: unless it is a list placeholder, each row there matches. A null cell
// in a filtered section does not match.
bool CollectionViewController::matchesSearch(std::string_view text, IndexPath stored, TableViewCell* cell)
{
    if (stored.section < static_cast<int>(m_panelSections.size())) {
        auto rows = arrayValue("items", m_panelSections[stored.section]);
        auto* first = rows && !rows->empty() ? rows->front().dictionary() : nullptr;
        if (!first || intValue("type", *first) != PanelRowType::kListPlaceholder)
            return true;
    }
    return cell && cell->matchesSearch(text);
}

std::optional<TableViewController::BarItems> CollectionViewController::rightBarItems()
{
    // One collection that allows adding is enough for the button.
    bool addable = std::ranges::any_of(m_storages, [](auto& storage) { return storage.collection->allowsAdding(); });
    if (!addable)
        return std::nullopt;
    auto screen = weakScreen(*this);
    auto button = platform::BarButtonItem::makeSystem(platform::BarButtonItem::SystemItem::Add, "addAction:", nullptr);
    // The button owns its action, so the closure holds it weakly to avoid a cycle.
    std::weak_ptr<platform::BarButtonItem> weakButton = button;
    button->setAction("addAction:", [screen, weakButton](platform::BarButtonItem&) {
        if (auto self = screen())
            self->showAddMenu(weakButton.lock());
    });
    return BarItems { button };
}

std::optional<TableViewController::BarItems> CollectionViewController::leftBarItems()
{
    // The first storage alone decides whether the button appears.
    if (m_storages.empty() || !m_storages.front().collection->showsEnabledSwitch())
        return std::nullopt;
    auto screen = weakScreen(*this);
    auto button = platform::BarButtonItem::make(std::nullopt, firstAvailableImage({ "checklist", "checkmark.circle" }),
        platform::BarButtonItem::Style::Plain, "selectAllAction:", nullptr);
    std::weak_ptr<platform::BarButtonItem> weakButton = button;
    button->setAction("selectAllAction:", [screen, weakButton](platform::BarButtonItem&) {
        if (auto self = screen())
            self->showSelectAllMenu(weakButton.lock());
    });
    return BarItems { button };
}

} // namespace vu
