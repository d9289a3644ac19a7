/*
 * Builds what a drop delegate receives from a finished drop: each item paired with its source
 * index path in the target view, and a proposal whose intent is settled. The session is held by
 * reference and must outlive the coordinator.
 */
#include "platform/ui/DropCoordinator.h"

namespace platform {

DropCoordinator::DropCoordinator(DropSession& session, const View& target, std::optional<IndexPath> destination,
    DropProposal proposal, DropPosition position)
    : m_session(session)
    , m_destination(destination)
    , m_proposal(proposal)
{
    if (m_proposal.intent == DropIntent::Automatic) {
        // Onto without a destination still resolves to inserting at the destination, since there
        // is no row to go into.
        bool onto = destination && position == DropPosition::Onto;
        m_proposal.intent
            = onto ? DropIntent::InsertIntoDestinationIndexPath : DropIntent::InsertAtDestinationIndexPath;
    }
    auto* local = session.localDragSession();
    for (std::size_t index = 0; index < session.items().size(); ++index) {
        // The same index serves both sessions, because DropSession copies the drag's items in
        // order and DragSession only appends.
        auto source = local ? local->sourceIndexPath(index, target) : std::nullopt;
        m_items.push_back({ session.items()[index], source });
    }
}

void DropCoordinator::drop(const DragItem& item, IndexPath indexPath) { m_dropped.emplace_back(item, indexPath); }

} // namespace platform
