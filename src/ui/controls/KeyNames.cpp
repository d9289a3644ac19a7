/*
 * Supplies the tables that translate between key inputs and what people read: the keys with their
 * names, the modifiers with their symbols, and the text for a modifier mask. Both tables live as
 * long as the program and are handed out as spans, so callers can keep the views without copying.
 */
#include "ui/controls/KeyNames.h"

#include <array>
#include <vector>

namespace vu {

namespace {

constexpr std::array<ModifierKey, 4> kModifierKeys { {
    { "⌘", platform::kKeyModifierCommand },
    { "⌥", platform::kKeyModifierAlternate },
    { "⌃", platform::kKeyModifierControl },
    { "⇧", platform::kKeyModifierShift },
} };

std::vector<KeyName> makeKeyNames()
{
    std::vector<KeyName> names {
        { "Esc", std::string(platform::kKeyInputEscape) },
        { "Tab", "\t" },
        { "⏎", "\r" },
        { "⌫", "\b" },
        { "↑", std::string(platform::kKeyInputUpArrow) },
        { "↓", std::string(platform::kKeyInputDownArrow) },
        { "←", std::string(platform::kKeyInputLeftArrow) },
        { "→", std::string(platform::kKeyInputRightArrow) },
        { "Pg↑", std::string(platform::kKeyInputPageUp) },
        { "Pg↓", std::string(platform::kKeyInputPageDown) },
        { "⤒", std::string(platform::kKeyInputHome) },
        { "⤓", std::string(platform::kKeyInputEnd) },
        { "␣", " " },
    };
    for (int number = 1; number <= 12; ++number)
        names.push_back({ "F" + std::to_string(number), platform::keyInputFunctionKey(number) });
    // Punctuation and digits are shown exactly as they are stored, one character each.
    for (char punctuation : std::string_view(",.;:-_#+*=?!$/|\\<>[]{}()@"))
        names.push_back({ std::string(1, punctuation), std::string(1, punctuation) });
    for (char digit : std::string_view("1234567890"))
        names.push_back({ std::string(1, digit), std::string(1, digit) });
    // The shift from 'a' to 'A' changes the shown name alone: 'c' gives the name "C" with the
    // input "c".
    for (char letter = 'a'; letter <= 'z'; ++letter)
        names.push_back({ std::string(1, static_cast<char>(letter - 'a' + 'A')), std::string(1, letter) });
    return names;
}

} // namespace

std::span<const KeyName> keyNames()
{
    // Made once, on first use from any thread (static initialisation is guarded).
    static const std::vector<KeyName> names = makeKeyNames();
    return names;
}

std::span<const ModifierKey> modifierKeys()
{
    return kModifierKeys;
}

// Walks the table rather than the mask, so the table's order decides the order of the symbols:
// Shift and Command together give "⌘ ⇧", however the mask was put together.
std::string modifierSymbols(platform::KeyModifierFlags mask)
{
    std::string text;
    for (auto& key : kModifierKeys) {
        if (!(mask & key.flag))
            continue;
        // The blank goes in front of every symbol but the first, so an empty mask gives an empty
        // text.
        if (!text.empty())
            text += ' ';
        text += key.symbol;
    }
    return text;
}

} // namespace vu
