#pragma once

#include "platform/ui/KeyCommand.h"

#include <span>
#include <string>
#include <string_view>

namespace vu {

// A key a keyboard shortcut may use: the name shown for it and the key input stored.
struct KeyName {
    std::string name;
    std::string input;
};

// A modifier key: its symbol and its flag.
struct ModifierKey {
    std::string_view symbol;
    platform::KeyModifierFlags flag;
};

// The 86 keys a shortcut may use, in the order the shortcut editor offers them: Escape,
// Tab, Return, Backspace, the arrows, page and line keys, space, F1 to F12, punctuation,
// the digits 1 to 9 and 0, and the letters (shown upper case, stored lower case).
std::span<const KeyName> keyNames();
// Command, Option, Control and Shift, in that order.
std::span<const ModifierKey> modifierKeys();
// The symbols of the modifiers set in the mask, in the order above, separated by blanks;
// bits of no modifier key are ignored.
std::string modifierSymbols(platform::KeyModifierFlags mask);

} // namespace vu
