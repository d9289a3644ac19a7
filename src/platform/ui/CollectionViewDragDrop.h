#pragma once

#include "platform/ui/DropCoordinator.h"
#include "platform/ui/DropProposal.h"
#include "platform/ui/DropSession.h"

#include <vector>

namespace platform {

class CollectionView;

// What items offer when the person lifts them out of a collection view.
class CollectionViewDragDelegate {
public:
    virtual ~CollectionViewDragDelegate() = default;
    // The items of an item when a drag starts on it; none refuses the drag.
    virtual std::vector<DragItem> itemsForBeginningDragSession(CollectionView&, DragSession&, IndexPath) = 0;
    // The items of a further item tapped while dragging; none adds nothing.
    virtual std::vector<DragItem> itemsForAddingToDragSession(CollectionView&, DragSession&, IndexPath, Point)
    {
        return {};
    }
    virtual void dragSessionWillBegin(CollectionView&, DragSession&) { }
    virtual void dragSessionDidEnd(CollectionView&, DragSession&) { }
    virtual bool dragSessionIsRestrictedToDraggingApplication(CollectionView&, DragSession&) { return false; }
};

// What a collection view does with data dropped on it.
class CollectionViewDropDelegate {
public:
    virtual ~CollectionViewDropDelegate() = default;
    virtual bool canHandleDropSession(CollectionView&, DropSession&) { return true; }
    // Asked while the drag moves over the view; the destination is the item it would land at
    // or onto, nothing past all items.
    virtual DropProposal dropSessionDidUpdate(CollectionView&, DropSession&, std::optional<IndexPath> destination) = 0;
    virtual void performDrop(CollectionView&, DropCoordinator&) = 0;
};

} // namespace platform
