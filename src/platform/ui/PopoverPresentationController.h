/*
 * Describes a popover by what it points at and which arrow directions it may use. Calling
 * frameOfPresentedView computes the box's place from these and records the chosen arrow, so
 * arrowDirection has an answer only after that call. Where the traits adapt the popover to another
 * style, the base class gives the frame instead.
 */
#pragma once

#include "platform/ui/PresentationController.h"

#include <cstdint>
#include <memory>

namespace platform {

class BarButtonItem;
class View;

using PopoverArrowDirections = std::uint32_t;
inline constexpr PopoverArrowDirections kPopoverArrowUp = 1 << 0;
inline constexpr PopoverArrowDirections kPopoverArrowDown = 1 << 1;
inline constexpr PopoverArrowDirections kPopoverArrowLeft = 1 << 2;
inline constexpr PopoverArrowDirections kPopoverArrowRight = 1 << 3;
inline constexpr PopoverArrowDirections kPopoverArrowAny = 0xf;

// A popover: a small box pointing at a source view's rectangle or at a bar button.
class PopoverPresentationController : public PresentationController {
public:
    using PresentationController::PresentationController;

    View* sourceView() const { return m_sourceView.lock().get(); }
    void setSourceView(View*);
    // In the source view's own coordinates; placement converts it to the window's.
    Rect sourceRect() const { return m_sourceRect; }
    void setSourceRect(Rect rect) { m_sourceRect = rect; }
    BarButtonItem* barButtonItem() const { return m_barButtonItem.lock().get(); }
    void setBarButtonItem(const std::shared_ptr<BarButtonItem>& item) { m_barButtonItem = item; }
    PopoverArrowDirections permittedArrowDirections() const { return m_permittedArrowDirections; }
    void setPermittedArrowDirections(PopoverArrowDirections directions) { m_permittedArrowDirections = directions; }
    // The direction the arrow points after placement; 0 before.
    PopoverArrowDirections arrowDirection() const { return m_arrowDirection; }

    // With the anchor ending at 100 in a window 800 high, a box 300 high starts at 113, below the
    // 13 point arrow, which points up.
    Rect frameOfPresentedView(Rect windowBounds, const TraitCollection&) override;

private:
    // Held weakly, so the popover doesn't keep its source alive and sourceView gives null once the
    // view is gone.
    std::weak_ptr<View> m_sourceView;
    Rect m_sourceRect;
    std::weak_ptr<BarButtonItem> m_barButtonItem;
    PopoverArrowDirections m_permittedArrowDirections { kPopoverArrowAny };
    PopoverArrowDirections m_arrowDirection { 0 };
};

} // namespace platform
