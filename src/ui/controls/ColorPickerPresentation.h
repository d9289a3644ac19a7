#pragma once

#include "platform/ui/Color.h"

#include <optional>

namespace platform {
class AdaptivePresentationControllerDelegate;
class ColorPickerViewControllerDelegate;
class Responder;
class View;
}

namespace vu {

// Opens the system colour picker for a cell: starting at the colour, without alpha, with the
// cell as the picker's delegate and as the delegate of its presentation; shown on the end of
// the presented chain of the cell's screen. False when the cell is in no screen.
bool presentColorPicker(platform::Responder& cell, std::optional<platform::Color> selected,
    platform::ColorPickerViewControllerDelegate&, platform::AdaptivePresentationControllerDelegate&);

// The side of a colour swatch in a row.
inline constexpr double kColorSwatchSide = 28;

// How a colour swatch shows its colour: as background, with a clear tint, or, without a
// colour, no background and the secondary label colour as tint.
void applySwatchColor(platform::View& swatch, std::optional<platform::Color>);

} // namespace vu
