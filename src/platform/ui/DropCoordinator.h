#pragma once

#include "platform/ui/DropProposal.h"
#include "platform/ui/DropSession.h"

#include <optional>
#include <utility>
#include <vector>

namespace platform {

class View;

// One dropped item; the source index path is set only for an item lifted from a row or item
// of the view it is dropped on.
struct DropItem {
    DragItem dragItem;
    std::optional<IndexPath> sourceIndexPath;
};

// What a table or collection hands its drop delegate when the person lets go: the items, the
// destination and the proposal that was accepted, its intent resolved from where the drop
// landed.
class DropCoordinator {
public:
    // The coordinator of a drop on `target`: `Automatic` in the proposal becomes into the
    // destination for a drop onto it, else at the destination.
    DropCoordinator(DropSession&, const View& target, std::optional<IndexPath> destination, DropProposal, DropPosition);

    DropSession& session() const { return m_session; }
    const std::vector<DropItem>& items() const { return m_items; }
    std::optional<IndexPath> destinationIndexPath() const { return m_destination; }
    const DropProposal& proposal() const { return m_proposal; }

    // Shows the dragged item settling into the row or item; headless, it is remembered.
    void drop(const DragItem&, IndexPath);
    const std::vector<std::pair<DragItem, IndexPath>>& droppedItems() const { return m_dropped; }

private:
    DropSession& m_session;
    std::vector<DropItem> m_items;
    std::optional<IndexPath> m_destination;
    DropProposal m_proposal;
    std::vector<std::pair<DragItem, IndexPath>> m_dropped;
};

} // namespace platform
