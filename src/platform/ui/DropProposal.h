#pragma once

namespace platform {

// What a drop would do with the dragged data.
enum class DropOperation { Cancel, Forbidden, Copy, Move };

// Where a drop over a table or collection puts its data: between rows at the destination,
// into the row at the destination (a folder), or, for `Automatic`, whichever of the two the
// place the person lets go at suggests.
enum class DropIntent { Unspecified, InsertAtDestinationIndexPath, InsertIntoDestinationIndexPath, Automatic };

// Where the person lets go, relative to the destination row or item.
enum class DropPosition { Between, Onto };

// The answer of a drop delegate while a drag moves over its view.
struct DropProposal {
    DropOperation operation { DropOperation::Cancel };
    DropIntent intent { DropIntent::Unspecified };
    bool isPrecise { false };
    bool prefersFullSizePreview { false };

    bool operator==(const DropProposal&) const = default;
};

} // namespace platform
