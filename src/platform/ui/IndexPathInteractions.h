#pragma once

#include "platform/ui/ContextMenuConfiguration.h"
#include "platform/ui/DragSession.h"
#include "platform/ui/DropCoordinator.h"
#include "platform/ui/Geometry.h"

#include <memory>
#include <optional>

namespace platform {

class Menu;

// The long-press, drag and drop steps that table and collection views take alike, for a
// view whose rows (or items) are addressed by index path. The view checks that the row
// exists and that the interaction is on; these ask its delegates and run the sessions.
template <typename ListView> class IndexPathInteractions {
public:
    // The row's context menu, or nothing.
    template <typename Delegate>
    static std::shared_ptr<Menu> contextMenu(ListView& view, Delegate& delegate, IndexPath indexPath, Point point)
    {
        auto configuration = delegate.contextMenuConfiguration(view, indexPath, point);
        if (!configuration || !configuration->actionProvider)
            return nullptr;
        return configuration->actionProvider({});
    }

    // A session with the drag delegate's items for the row, or nothing when it offers none.
    // The drag delegate the view has when the session ends hears of its end.
    template <typename DragDelegate>
    static std::shared_ptr<DragSession> beginDrag(ListView& view, DragDelegate& delegate, IndexPath indexPath)
    {
        auto keepAlive = view.weak_from_this().lock();
        auto session = std::make_shared<DragSession>();
        auto items = delegate.itemsForBeginningDragSession(view, *session, indexPath);
        if (items.empty())
            return nullptr;
        session->addItems(std::move(items), &view, indexPath);
        session->setRestrictedToDraggingApplication(
            delegate.dragSessionIsRestrictedToDraggingApplication(view, *session));
        std::weak_ptr<Responder> weakView = view.weak_from_this();
        session->setEndHandler([weakView](DragSession& ended) {
            auto view = std::static_pointer_cast<ListView>(weakView.lock());
            if (view && view->dragDelegate())
                view->dragDelegate()->dragSessionDidEnd(*view, ended);
        });
        delegate.dragSessionWillBegin(view, *session);
        return session;
    }

    // Whether the row added items to a drag that has not ended.
    template <typename DragDelegate>
    static bool addToDrag(
        ListView& view, DragDelegate& delegate, DragSession& session, IndexPath indexPath, Point point)
    {
        if (session.hasEnded())
            return false;
        auto items = delegate.itemsForAddingToDragSession(view, session, indexPath, point);
        if (items.empty())
            return false;
        session.addItems(std::move(items), &view, indexPath);
        return true;
    }

    // Whether the drop delegate took the drop. A destination lies within a section: at a row,
    // just after its last row, or onto a row; nothing lies past all rows.
    template <typename DropDelegate>
    static bool drop(ListView& view, DropDelegate& delegate, DropSession& session, std::optional<IndexPath> destination,
        DropPosition position, int sections, int rowsInDestinationSection)
    {
        if (destination) {
            int last = position == DropPosition::Onto ? rowsInDestinationSection - 1 : rowsInDestinationSection;
            if (destination->section < 0 || destination->section >= sections || destination->row < 0
                || destination->row > last)
                return false;
        }
        auto keepAlive = view.weak_from_this().lock();
        if (!delegate.canHandleDropSession(view, session))
            return false;
        auto proposal = delegate.dropSessionDidUpdate(view, session, destination);
        if (proposal.operation == DropOperation::Cancel || proposal.operation == DropOperation::Forbidden)
            return false;
        DropCoordinator coordinator(session, view, destination, proposal, position);
        delegate.performDrop(view, coordinator);
        return true;
    }
};

} // namespace platform
