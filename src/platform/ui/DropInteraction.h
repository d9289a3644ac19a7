#pragma once

#include "platform/ui/DropProposal.h"

namespace platform {

class DropSession;

// What a view that takes drops as a whole (not by rows) asks of its delegate: whether it takes
// the session, what the drop would do while it moves over the view, and the drop itself.
class DropInteractionDelegate {
public:
    virtual ~DropInteractionDelegate() = default;
    virtual bool canHandleDrop(const DropSession&) = 0;
    virtual DropProposal dropSessionDidUpdate(const DropSession&) = 0;
    virtual void performDrop(const DropSession&) = 0;
};

} // namespace platform
