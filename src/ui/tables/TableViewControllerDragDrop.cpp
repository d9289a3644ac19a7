// Drag and drop of the list screens: rows dragged out, rows moved within the table, and links,
// files and data dropped on it.

#include "ui/tables/TableViewController.h"

#include "foundation/storage/StorageManager.h"
#include "platform/foundation/URL.h"
#include "platform/runloop/RunLoop.h"
#include "platform/runloop/WorkerPool.h"
#include "platform/ui/ItemProvider.h"
#include "platform/ui/TypeIdentifier.h"
#include "ui/tables/DroppedItems.h"
#include "ui/tables/TableViewCell.h"

#include <algorithm>
#include <fstream>

namespace vu {

namespace {

using platform::IndexPath;

// Takes a path as readable if it is a regular file and a stream opens on it. The error_code
// overload makes a missing or forbidden path come back as false instead of throwing.
bool isReadableFile(const std::filesystem::path& path)
{
    std::error_code error;
    return std::filesystem::is_regular_file(path, error) && std::ifstream(path).good();
}

} // namespace

// Each delegate doubles as a switch: canHandleDropSession turns sessions away when neither is set,
// and setEditing turns dragging back on after an edit only if the drag delegate is there.
void TableViewController::setDragAndDrop(bool drag, bool drop)
{
    auto& table = tableView();
    table.setDragInteractionEnabled(drag);
    table.setDragDelegate(drag ? this : nullptr);
    table.setDropDelegate(drop ? this : nullptr);
}

// Picks one payload for the row, in a fixed order: its file, else its web address, else its own
// position if the row can be dropped into. An empty result means the row offers nothing to drag,
// as while editing or when the displayed row has no stored one.
std::vector<platform::DragItem> TableViewController::itemsForBeginningDragSession(
    platform::TableView&, platform::DragSession&, IndexPath displayed)
{
    auto stored = modelIndexPath(displayed);
    if (!stored || isEditing())
        return {};
    std::shared_ptr<platform::ItemProvider> provider;
    if (auto file = dragFileURL(*stored)) {
        // A row with an unreadable file gives up here; it does not fall back to the web address.
        if (!isReadableFile(*file))
            return {};
        provider = platform::ItemProvider::withContentsOf(*file);
        if (provider)
            provider->setSuggestedName(file->filename().string());
    } else if (auto url = dragWebURL(*stored)) {
        provider = platform::ItemProvider::withURL(*url);
    } else if (canDropInto(*stored)) {
        provider = std::make_shared<platform::ItemProvider>();
        // The payload is the stored position as text, so section 2, row 5 becomes "2,5". It is
        // built now and copied into the callback, which therefore does not need the row later.
        auto payload = std::to_string(stored->section) + "," + std::to_string(stored->row);
        provider->registerDataRepresentation(std::string(kFolderType), [payload](platform::ItemProvider::DataCompletion completion) {
            completion(platform::Data(payload.begin(), payload.end()));
        });
    }
    if (!provider)
        return {};
    return { platform::DragItem { std::move(provider), std::nullopt } };
}

std::vector<platform::DragItem> TableViewController::itemsForAddingToDragSession(
    platform::TableView& table, platform::DragSession& session, IndexPath displayed, platform::Point)
{
    return itemsForBeginningDragSession(table, session, displayed);
}

void TableViewController::dragSessionWillBegin(platform::TableView&, platform::DragSession& session)
{
    session.setLocalContext(std::string(kLocalDragContext));
}

// The order matters: chosenDropType searches this list from its end and then lets earlier entries
// win, so moving an entry changes which representation of a dropped item gets loaded. Plain data
// comes last and is offered only by screens that accept it.
std::vector<std::string> TableViewController::acceptedDropTypes()
{
    std::vector<std::string> types { std::string(platform::kTypeBookmark), std::string(platform::kTypeURL),
        std::string(platform::kTypeFileURL), std::string(platform::kTypeInternetLocation), std::string(kFolderType) };
    if (acceptsDataDrops())
        types.emplace_back(platform::kTypeData);
    return types;
}

bool TableViewController::canHandleDropSession(platform::TableView& table, platform::DropSession& session)
{
    if (!table.dropDelegate() && !table.dragDelegate())
        return false;
    return session.hasItemsConforming(acceptedDropTypes());
}

// A row that can be dropped into leaves the intent open; elsewhere the proposal is insertion
// between rows. With no destination, or one without a stored row, canDropInto is asked about an
// empty value.
platform::DropProposal TableViewController::dropSessionDidUpdate(
    platform::TableView&, platform::DropSession&, std::optional<IndexPath> destination)
{
    auto stored = destination ? modelIndexPath(*destination) : std::nullopt;
    auto intent = canDropInto(stored) ? platform::DropIntent::Automatic : platform::DropIntent::InsertAtDestinationIndexPath;
    return { platform::DropOperation::Copy, intent, false, false };
}

// Works in two passes: first the last accepted type the item conforms to, then any earlier
// accepted type that the item registers by name. If an item conforms to the data type at index 5
// but also registers the URL type at index 1, the URL type is returned. Empty if nothing conforms.
std::optional<std::string> TableViewController::chosenDropType(const platform::ItemProvider& provider)
{
    auto accepted = acceptedDropTypes();
    std::optional<std::size_t> choice;
    for (std::size_t index = accepted.size(); index-- > 0;) {
        if (provider.hasItemConformingTo(accepted[index])) {
            choice = index;
            break;
        }
    }
    if (!choice)
        return std::nullopt;
    // A type the provider names itself wins when it comes earlier in the list.
    auto registered = provider.registeredTypeIdentifiers();
    for (std::size_t index = 0; index < *choice; ++index) {
        if (std::ranges::find(registered, accepted[index]) != registered.end())
            return accepted[index];
    }
    return accepted[*choice];
}

// Splits the dropped items in two. Those that started in this table are collected and moved at
// once; the others are loaded asynchronously and end in the drop hooks. Without a destination,
// even local items take the loading path, aimed at section 0, row 0.
void TableViewController::performDrop(platform::TableView&, platform::DropCoordinator& coordinator)
{
    auto displayedDestination = coordinator.destinationIndexPath();
    IndexPath destination { 0, 0 };
    if (displayedDestination) {
        // A destination past the search's list stands for no stored row: nothing is dropped.
        auto stored = modelIndexPath(*displayedDestination);
        if (!stored)
            return;
        destination = *stored;
    }
    bool into = coordinator.proposal().intent == platform::DropIntent::InsertIntoDestinationIndexPath;
    // Shared by all the callbacks of this drop and counted down as items finish, so that the
    // rebuild waits for the last load. An item handled as a local move is taken off the count here
    // and gets its rebuild at the end of this method.
    auto pending = std::make_shared<int>(static_cast<int>(coordinator.items().size()));
    std::vector<IndexPath> sources;
    for (auto& item : coordinator.items()) {
        if (item.sourceIndexPath && displayedDestination) {
            // A row dropped on itself is not a move.
            if (*item.sourceIndexPath != *displayedDestination)
                sources.push_back(*item.sourceIndexPath);
            --*pending;
            continue;
        }
        auto& provider = *item.dragItem.itemProvider;
        auto type = chosenDropType(provider);
        if (!type) {
            // An item of no accepted type must still be counted, or the count would never reach
            // zero.
            finishDroppedItem(pending);
            continue;
        }
        loadDroppedItem(provider, *type, into, destination, pending);
    }
    if (sources.empty())
        return;
    std::ranges::sort(sources);
    // Each row is found again by its cell before its hook runs, so a hook that removes or
    // moves rows cannot make a later call act on another row.
    std::vector<std::shared_ptr<TableViewCell>> moved;
    for (auto source : sources) {
        auto stored = modelIndexPath(source);
        if (!stored)
            continue;
        // The paths are turned into cells before any hook runs. Holding shared pointers also keeps
        // a cell alive while mirrorDroppedRow takes it out of its section.
        if (auto* cell = storedCell(*stored))
            moved.push_back(std::static_pointer_cast<TableViewCell>(cell->shared_from_this()));
    }
    for (auto& cell : moved) {
        std::optional<IndexPath> current;
        for (int section = 0; section < static_cast<int>(m_sections.size()) && !current; ++section) {
            auto& cells = m_sections[section].cells;
            if (auto found = std::ranges::find(cells, cell); found != cells.end())
                current = IndexPath { section, static_cast<int>(found - cells.begin()) };
        }
        // A hook may have removed this row already; it is then skipped.
        if (!current)
            continue;
        if (into)
            moveRowInto(*current, destination);
        else
            didMoveRow(*current, destination, std::nullopt);
        mirrorDroppedRow(*cell, into, destination);
    }
    scheduleRebuild();
}

// Takes the cell out of its section and, unless it went into another row, puts it back at the
// destination. The row is clamped after the removal: moving row 0 of three to row 3 leaves two
// cells, so it lands at index 2.
void TableViewController::mirrorDroppedRow(const TableViewCell& cell, bool into, IndexPath destination)
{
    // The sections follow the move the hook made in the screen's data until the rebuild, so that
    // the next row is found where the data now has it.
    for (auto& section : m_sections) {
        auto found = std::ranges::find_if(section.cells, [&](auto& stored) { return stored.get() == &cell; });
        if (found == section.cells.end())
            continue;
        auto moved = std::move(*found);
        section.cells.erase(found);
        if (!into && destination.section >= 0 && destination.section < static_cast<int>(m_sections.size())) {
            auto& target = m_sections[destination.section].cells;
            target.insert(target.begin() + std::clamp(destination.row, 0, static_cast<int>(target.size())), std::move(moved));
        }
        // Return at once: the insertion may have changed the section being walked, and a cell is
        // looked for just once.
        return;
    }
}

// Loads one item and reports it through deliver, which is always posted to the main loop. A failed
// load delivers an empty link, so no hook runs but the item is still counted. Files take a detour:
// their data is first written to the temporary folder, and the link then points to that copy.
void TableViewController::loadDroppedItem(const platform::ItemProvider& provider, const std::string& type, bool into,
    IndexPath destination, std::shared_ptr<int> pending)
{
    // Held weakly because loading can outlast the screen; if the screen is gone, the result is
    // dropped and nothing is counted.
    std::weak_ptr<platform::Responder> weakThis = weak_from_this();
    auto deliver = [weakThis, into, destination, pending](std::optional<DroppedLink> link) {
        auto screen = std::static_pointer_cast<TableViewController>(weakThis.lock());
        if (!screen)
            return;
        if (link) {
            if (into)
                screen->dropURLInto(link->url, link->title, destination);
            else
                screen->dropURLAt(link->url, link->title, destination);
        }
        screen->finishDroppedItem(pending);
    };
    bool isFile = type == platform::kTypeFileURL || type == platform::kTypeData;
    if (!isFile) {
        provider.loadDataRepresentation(type, [deliver](platform::Expected<platform::Data> data) {
            auto link = data ? droppedLink(*data) : std::nullopt;
            platform::RunLoop::main().post([deliver, link] { deliver(link); });
        });
        return;
    }
    // Folder and name are read now and copied into the callback, so it needs neither the provider
    // nor the storage manager when the data arrives.
    auto folder = StorageManager::shared().temporaryLocalFolder();
    auto name = provider.suggestedName();
    provider.loadDataRepresentation(type, [deliver, folder, name](platform::Expected<platform::Data> data) {
        if (!data || !folder) {
            platform::RunLoop::main().post([deliver] { deliver(std::nullopt); });
            return;
        }
        // Writing the file is left to a worker; the screen hears of it on the main loop.
        platform::WorkerPool::shared().dispatch([deliver, folder = *folder, name, data = std::move(*data)] {
            auto stored = storeDroppedFile(folder, data, name);
            std::optional<DroppedLink> link;
            if (stored)
                link = DroppedLink { platform::URL::fileURLWithPath(stored->string()).absoluteString(), std::nullopt };
            platform::RunLoop::main().post([deliver, link] { deliver(link); });
        }, platform::WorkerPool::AtProcessEnd::run);
    });
}

// Called on the main loop or directly from performDrop, so the plain int needs no lock. Call it
// once per item: one call too few and the rebuild never comes, one too many and it comes early.
void TableViewController::finishDroppedItem(std::shared_ptr<int> pending)
{
    if (--*pending == 0)
        scheduleRebuild();
}

} // namespace vu
