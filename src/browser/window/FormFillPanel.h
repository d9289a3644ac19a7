#pragma once

#include "platform/ui/Geometry.h"

#include <optional>

namespace vu {

// Where the form-fill buttons float when the focused field has no accessory bar: just above
// the keyboard or at the top of the tab area, at the right or the left edge. The place is the
// user's setting "formFillPanelPlacement", two bits.
namespace FormFillPanel {

inline constexpr int kTopOfTabAreaBit = 1;
inline constexpr int kLeftEdgeBit = 2;
inline constexpr platform::Size kPanelSize { 140, 44 };
inline constexpr platform::Size kButtonRowSize { 128, 40 };
inline constexpr platform::Point kButtonRowOrigin { 6, 2 };
inline constexpr double kButtonStride = 44;
inline constexpr double kButtonSide = 40;
// The panel's keyboard border lies this far above the keyboard's top.
inline constexpr double kKeyboardBorderHeight = 44;

// The panel's origin in the window's view.
platform::Point origin(int placement, double keyboardTopBorder, std::optional<double> tabContainerY, double viewWidth);

enum class Swipe { horizontal, vertical, other };
// A horizontal swipe moves the panel to the other edge, a vertical one between keyboard and tab
// area.
int placementAfterSwipe(int placement, Swipe);

// What a change of the keyboard's frame means for the panel.
enum class KeyboardChange { shows, hides, nothing };
KeyboardChange keyboardChange(
    const std::optional<platform::Rect>& endFrame, bool hasAnimationCurve, double viewHeight);

} // namespace FormFillPanel

} // namespace vu
