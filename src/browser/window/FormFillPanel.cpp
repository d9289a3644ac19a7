/*
 * Works out where the floating form-fill panel goes, how a swipe changes its stored placement
 * bits, and whether a keyboard change shows or hides it.
 */
#include "browser/window/FormFillPanel.h"

namespace vu::FormFillPanel {

namespace {

constexpr double kPanelMargin = 3;

} // namespace

platform::Point origin(int placement, double keyboardTopBorder, std::optional<double> tabContainerY, double viewWidth)
{
    double y = placement & kTopOfTabAreaBit ? tabContainerY.value_or(0) + kPanelMargin : keyboardTopBorder - kPanelMargin;
    // Placement 0 in a view 400 wide gives x = 400 - 140 - 3 = 257.
    double x = placement & kLeftEdgeBit ? kPanelMargin : viewWidth - kPanelSize.width - kPanelMargin;
    return { x, y };
}

int placementAfterSwipe(int placement, Swipe swipe)
{
    switch (swipe) {
    case Swipe::horizontal:
        // Flipping one bit leaves the other alone: 1 becomes 3, and a second horizontal swipe
        // restores 1.
        return placement ^ kLeftEdgeBit;
    case Swipe::vertical:
        return placement ^ kTopOfTabAreaBit;
    case Swipe::other:
        return placement;
    }
    return placement;
}

KeyboardChange keyboardChange(const std::optional<platform::Rect>& endFrame, bool hasAnimationCurve, double viewHeight)
{
    if (!endFrame)
        return KeyboardChange::nothing;
    // An all-zero frame, or one starting below the view's bottom, does not count as showing.
    if (*endFrame != platform::Rect {} && endFrame->origin.y <= viewHeight)
        return KeyboardChange::shows;
    return hasAnimationCurve ? KeyboardChange::hides : KeyboardChange::nothing;
}

} // namespace vu::FormFillPanel
