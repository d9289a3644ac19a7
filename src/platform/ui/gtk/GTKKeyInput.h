#pragma once

#include "platform/ui/KeyCommand.h"

#include <gdk/gdk.h>

#include <optional>
#include <string>

namespace platform {

// A key press as key commands see it: the input text and the modifiers. Ctrl stands for
// Command, Alt for Alternate, Shift for Shift and Super for Control, so a stored Command-W is
// Ctrl-W here. Nothing for keys that make no input (a lone modifier).
struct KeyInput {
    std::string input;
    KeyModifierFlags modifierFlags { 0 };
};
std::optional<KeyInput> keyInput(guint keyval, GdkModifierType);

} // namespace platform
