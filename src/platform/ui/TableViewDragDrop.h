#pragma once

#include "platform/ui/DropCoordinator.h"
#include "platform/ui/DropProposal.h"
#include "platform/ui/DropSession.h"

#include <vector>

namespace platform {

class TableView;

// What rows offer when the person lifts them out of a table.
class TableViewDragDelegate {
public:
    virtual ~TableViewDragDelegate() = default;
    // The items of a row when a drag starts on it; none refuses the drag.
    virtual std::vector<DragItem> itemsForBeginningDragSession(TableView&, DragSession&, IndexPath) = 0;
    // The items of a further row tapped while dragging; none adds nothing.
    virtual std::vector<DragItem> itemsForAddingToDragSession(TableView&, DragSession&, IndexPath, Point) { return {}; }
    virtual void dragSessionWillBegin(TableView&, DragSession&) { }
    virtual void dragSessionDidEnd(TableView&, DragSession&) { }
    virtual bool dragSessionIsRestrictedToDraggingApplication(TableView&, DragSession&) { return false; }
};

// What a table does with data dropped on it.
class TableViewDropDelegate {
public:
    virtual ~TableViewDropDelegate() = default;
    virtual bool canHandleDropSession(TableView&, DropSession&) { return true; }
    // Asked while the drag moves over the table; the destination is the row it would land at
    // or onto, nothing below all rows.
    virtual DropProposal dropSessionDidUpdate(TableView&, DropSession&, std::optional<IndexPath> destination) = 0;
    virtual void performDrop(TableView&, DropCoordinator&) = 0;
};

} // namespace platform
