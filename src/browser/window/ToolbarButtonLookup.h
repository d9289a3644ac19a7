#pragma once

#include "commands/ToolbarItemType.h"

#include <optional>
#include <vector>

namespace vu {

class BrowserToolbar;
class ToolbarElement;

// The walks of a pane over its toolbar buttons: the buttons of the top toolbar in order, then
// those of the bottom toolbar, each toolbar only when it exists. A button is treated when no
// command is given or when it is the command's.

// The treated buttons in walk order.
std::vector<ToolbarElement*> toolbarButtons(BrowserToolbar* top, BrowserToolbar* bottom, std::optional<ToolbarItemType>);

// Leaves each treated button in `button`, so the last one stays; with `firstOnly` the walk ends
// at the first. `button` keeps what it held when nothing matches.
void findToolbarButton(BrowserToolbar* top, BrowserToolbar* bottom, std::optional<ToolbarItemType>, bool firstOnly,
    ToolbarElement*& button);

// Hides or shows the treated buttons (the fullscreen-icon toggles show the flag as their value
// instead); with `firstOnly` only the first.
void setToolbarButtonsHidden(
    BrowserToolbar* top, BrowserToolbar* bottom, std::optional<ToolbarItemType>, bool firstOnly, bool hidden);

} // namespace vu
