#pragma once

#include "platform/ui/DropProposal.h"

namespace platform {

class DropSession;
class TextField;

// Whether a text field lets a drop put its text in (for the drop only, or for good).
enum class TextDropEditability { No, Temporary, Yes };

// What a text field asks before it takes text dropped on it (TextField::setTextDropDelegate).
// Without a delegate an enabled field inserts the dropped text as typed text.
class TextDropDelegate {
public:
    virtual ~TextDropDelegate() = default;
    virtual TextDropEditability willBecomeEditableForDrop(TextField&, DropSession&) { return TextDropEditability::No; }
    virtual DropProposal proposalForDrop(TextField&, DropSession&) { return { DropOperation::Copy }; }
    // The drop is taken: the delegate may do with it what it likes, before any text goes in.
    virtual void willPerformDrop(TextField&, DropSession&) { }
};

} // namespace platform
