// The add actions of the collection editor: gathered behind the add button and the button rows
// of the panel, performed by the collection, and followed by showing what was added.

#include "ui/editors/CollectionViewController.h"

#include "ui/menus/PopupMenuController.h"
#include "foundation/collections/ItemsCollectionUIProtocol.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/TableView.h"

#include <algorithm>

namespace vu {

namespace {

// Keys kept out of the action handed back to a collection. Only the index key is written into the
// entries here.
constexpr std::string_view kStorageKey = "storage";
constexpr std::string_view kIndexKey = "index";

// One collection with its add actions. storageIndex is its position in m_storages, kept because
// sorting the groups changes their order.
struct ActionGroup {
    CollectionViewController::Collection collection;
    std::vector<platform::Dictionary> actions;
    int storageIndex;
};

} // namespace

void CollectionViewController::presentMenu(std::vector<platform::Dictionary> entries, PopoverSource anchor,
    std::function<void(const platform::Dictionary&)> chosen)
{
    // Items and entries match one to one, so a chosen row is also an index into entries. The items
    // must be built before entries is moved into the callback.
    std::vector<PopupItem> items;
    for (auto& entry : entries)
        items.push_back(PopupItem::fromDictionary(entry));
    PopupMenuController::present(std::move(items), std::nullopt, std::nullopt, std::nullopt, std::move(anchor),
        std::nullopt, *this, -1, [entries = std::move(entries), chosen = std::move(chosen)](int row, std::optional<int>) {
            // A row outside the entries, such as a negative one, chooses nothing.
            if (row >= 0 && row < static_cast<int>(entries.size()))
                chosen(entries[row]);
        });
}

void CollectionViewController::showAddMenu(std::shared_ptr<platform::BarButtonItem> sender)
{
    // Groups with 5, 2 and 1 actions sort by the keys 5, 3 and 3, giving the order 2, 1, 5: the
    // long list goes last and the short ones keep their order.
    std::vector<ActionGroup> groups;
    for (int index = 0; index < static_cast<int>(m_storages.size()); ++index) {
        auto& collection = m_storages[index].collection;
        groups.push_back({ collection, collection->addActions(), index });
    }
    // Lists of up to three actions count alike, so short lists keep the order of the key.
    std::ranges::stable_sort(groups, {}, [](const ActionGroup& group) { return std::max<std::size_t>(group.actions.size(), 3); });
    if (groups.empty() || (groups.size() == 1 && groups.front().actions.empty()))
        return;
    if (groups.size() == 1 && groups.front().actions.size() == 1) {
        // A single possible action runs without a menu. The storage index -1 makes
        // performAddAction open the added item instead of scrolling to it.
        performAddAction(std::nullopt, -1, groups.front().collection, groups.front().actions.front(), sender);
        return;
    }
    // The menu entries carry their collection by position; the collections stay with the screen.
    std::vector<platform::Dictionary> entries;
    for (auto& group : groups) {
        // An empty dictionary divides this group from the entries before it. It carries no index,
        // so the callback below ignores it if chosen.
        if (!entries.empty())
            entries.emplace_back();
        for (auto& action : group.actions) {
            auto entry = action;
            // This is the position in m_storages, not the place after sorting, and it replaces any
            // value the action had under the same key.
            entry.insert_or_assign(std::string(kIndexKey), group.storageIndex);
            entries.push_back(std::move(entry));
        }
    }
    // The menu callback keeps neither the screen nor the button alive; if the screen is gone, a
    // choice does nothing.
    std::weak_ptr<platform::Responder> weak = weak_from_this();
    presentMenu(std::move(entries), sender, [weak, weakSender = std::weak_ptr(sender)](const platform::Dictionary& entry) {
        auto self = std::static_pointer_cast<CollectionViewController>(weak.lock());
        auto* position = platform::find(entry, kIndexKey);
        if (!self || !position || !position->isInteger())
            return;
        int storageIndex = static_cast<int>(position->integerValue());
        // The collection is looked up again at the time of the choice, and nothing is added if
        // that position no longer gives one.
        auto collection = self->storageAt(storageIndex);
        if (!collection)
            return;
        // Only the texts of the entry travel back to the collection.
        platform::Dictionary action;
        for (auto& [key, value] : entry) {
            if (key != kStorageKey && key != kIndexKey && value.isString())
                action.insert_or_assign(key, value);
        }
        self->performAddAction(std::nullopt, storageIndex, collection, action, weakSender.lock());
    });
}

void CollectionViewController::performAddAction(std::optional<int> index, int storageIndex, Collection collection,
    const platform::Dictionary& action, const platform::PopoverSource& sender)
{
    // The panel settings are copied before the add starts, so the callback uses these even if the
    // map changes meanwhile. An index without an entry gets the defaults.
    PanelInfo info;
    if (auto found = m_storagePanelInfo.find(storageIndex); found != m_storagePanelInfo.end())
        info = found->second;
    std::weak_ptr<platform::Responder> weak = weak_from_this();
    // The collection is captured strongly, so it stays alive until the callback is released, while
    // the screen is held weakly.
    collection->performAddAction(index, action, sender, this, [weak, collection, storageIndex, info](std::optional<int> added) {
        auto self = std::static_pointer_cast<CollectionViewController>(weak.lock());
        if (!self)
            return;
        if (added) {
            // An item with a panel to show, or one without a storage position, is opened; any
            // other is scrolled to in its list.
            if (info.defaultPanel || info.editPanel || storageIndex < 0) {
                self->openItem(*added, collection, storageIndex, info.key, info.defaultPanel, info.editPanel);
            } else {
                // Must come before the section and row counts are read, so that they include the
                // new item.
                self->rebuild();
                // Negative positions took the branch above, so only the upper bound is checked
                // here.
                if (storageIndex < static_cast<int>(self->m_storages.size())) {
                    // The added index is used as the row: in a section of 4 rows, 3 is scrolled to
                    // and 4 is skipped.
                    int section = self->m_storages[storageIndex].sectionIndex;
                    if (section >= 0 && section < self->tableView().numberOfSections()
                        && *added < self->tableView().numberOfRows(section))
                        self->tableView().scrollToRow({ section, *added }, platform::TableViewScrollPosition::None, true);
                }
            }
        }
        // Reached also when nothing was added, so the list is refreshed after each result as long
        // as the screen exists.
        self->rebuild();
    });
}

} // namespace vu
