#pragma once

#include "commands/ToolbarItemType.h"

#include <optional>
#include <string>

namespace vu {

// The small rules of the pane's commands that depend on nothing but their inputs.

// The next page text size, in percent, one step up (at most 600) or down (at least 20).
int increasedTextSize(int percent);
int decreasedTextSize(int percent);

// The scrollbar setting after the scrollbar command: 0, 1 and 2 in turn.
int nextScrollbarMode(int mode);

// The address an "open in another app" command hands over: the page address unchanged, with
// "g" in front, or with the scheme replaced by "webcal" or "vlc". An address without "://" is
// handed over unchanged. Nothing for any other command.
std::optional<std::string> otherAppAddress(ToolbarItemType, const std::string& address);

} // namespace vu
