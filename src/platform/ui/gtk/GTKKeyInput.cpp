/*
 * Turns a GDK key value and modifier mask into the input text and flags that shortcuts are matched
 * against. keyInput copies the modifiers, then asks specialKeyInput for keys with a fixed input,
 * and only then converts the key to its lower-case character. So Shift-A gives "a" with Shift,
 * while "+" loses the Shift flag.
 */
#include "platform/ui/gtk/GTKKeyInput.h"

#include <array>
#include <utility>

namespace platform {

namespace {

std::optional<std::string> specialKeyInput(guint keyval)
{
    // Shift-Tab commonly arrives as ISO_Left_Tab, so both Tab values give the same input and the
    // Shift flag tells them apart.
    static const std::array<std::pair<guint, std::string_view>, 18> kSpecialKeys { {
        { GDK_KEY_Escape, kKeyInputEscape },
        { GDK_KEY_Up, kKeyInputUpArrow },
        { GDK_KEY_Down, kKeyInputDownArrow },
        { GDK_KEY_Left, kKeyInputLeftArrow },
        { GDK_KEY_Right, kKeyInputRightArrow },
        { GDK_KEY_Page_Up, kKeyInputPageUp },
        { GDK_KEY_Page_Down, kKeyInputPageDown },
        { GDK_KEY_Home, kKeyInputHome },
        { GDK_KEY_End, kKeyInputEnd },
        { GDK_KEY_Return, "\r" },
        { GDK_KEY_KP_Enter, "\r" },
        { GDK_KEY_ISO_Enter, "\r" },
        { GDK_KEY_Tab, "\t" },
        { GDK_KEY_ISO_Left_Tab, "\t" },
        { GDK_KEY_BackSpace, "\b" },
        { GDK_KEY_Delete, "\x7f" },
        { GDK_KEY_KP_Delete, "\x7f" },
        { GDK_KEY_space, " " },
    } };
    for (auto& [key, input] : kSpecialKeys) {
        if (key == keyval)
            return std::string(input);
    }
    // The F key values are consecutive: F5 lies 4 above F1 and gives 5. F13 and up are not matched
    // here.
    if (keyval >= GDK_KEY_F1 && keyval <= GDK_KEY_F12)
        return keyInputFunctionKey(static_cast<int>(keyval - GDK_KEY_F1) + 1);
    return std::nullopt;
}

} // namespace

std::optional<KeyInput> keyInput(guint keyval, GdkModifierType state)
{
    KeyInput key;
    if (state & GDK_CONTROL_MASK)
        key.modifierFlags |= kKeyModifierCommand;
    if (state & GDK_ALT_MASK)
        key.modifierFlags |= kKeyModifierAlternate;
    if (state & GDK_SHIFT_MASK)
        key.modifierFlags |= kKeyModifierShift;
    if (state & GDK_SUPER_MASK)
        key.modifierFlags |= kKeyModifierControl;
    if (state & GDK_LOCK_MASK)
        key.modifierFlags |= kKeyModifierAlphaShift;
    // Returns before Shift can be dropped below, so Shift-Space keeps its flag.
    if (auto special = specialKeyInput(keyval)) {
        key.input = std::move(*special);
        return key;
    }
    // Letters as their lower-case character: Shift is a modifier of its own.
    auto character = gdk_keyval_to_unicode(gdk_keyval_to_lower(keyval));
    if (!character)
        return std::nullopt;
    // Any other character says itself whether Shift made it ("+" is Shift and "=" on many
    // keyboards, a key of its own on others): a shortcut for "+" matches either way.
    if (gdk_keyval_to_lower(keyval) == gdk_keyval_to_upper(keyval))
        key.modifierFlags &= ~kKeyModifierShift;
    // g_unichar_to_utf8 writes at most 6 bytes and no terminator, so the returned length sets the
    // string's end: "€" takes 3.
    char utf8[8] {};
    auto length = g_unichar_to_utf8(character, utf8);
    key.input.assign(utf8, static_cast<std::size_t>(length));
    return key;
}

} // namespace platform
