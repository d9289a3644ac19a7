#pragma once

#include "platform/ui/Command.h"

#include <cstdint>
#include <string_view>

namespace platform {

// Modifier bits of a key command, with the values the stored keyboard shortcuts use.
using KeyModifierFlags = std::uint32_t;
inline constexpr KeyModifierFlags kKeyModifierAlphaShift = 0x10000;
inline constexpr KeyModifierFlags kKeyModifierShift = 0x20000;
inline constexpr KeyModifierFlags kKeyModifierControl = 0x40000;
inline constexpr KeyModifierFlags kKeyModifierAlternate = 0x80000;
inline constexpr KeyModifierFlags kKeyModifierCommand = 0x100000;
inline constexpr KeyModifierFlags kKeyModifierNumericPad = 0x200000;

// Inputs of keys that type no character. Stored shortcuts hold these texts, so they keep
// the values the system has always used.
inline constexpr std::string_view kKeyInputEscape = "\x1b";
inline constexpr std::string_view kKeyInputUpArrow = "UIKeyInputUpArrow";
inline constexpr std::string_view kKeyInputDownArrow = "UIKeyInputDownArrow";
inline constexpr std::string_view kKeyInputLeftArrow = "UIKeyInputLeftArrow";
inline constexpr std::string_view kKeyInputRightArrow = "UIKeyInputRightArrow";
inline constexpr std::string_view kKeyInputPageUp = "UIKeyInputPageUp";
inline constexpr std::string_view kKeyInputPageDown = "UIKeyInputPageDown";
inline constexpr std::string_view kKeyInputHome = "UIKeyInputHome";
inline constexpr std::string_view kKeyInputEnd = "UIKeyInputEnd";
// "UIKeyInputF1" to "UIKeyInputF12".
std::string keyInputFunctionKey(int number);

// A keyboard shortcut offered by a responder: when its input and modifiers are pressed
// while the responder is in the chain, its handler runs.
class KeyCommand : public Command {
public:
    static std::shared_ptr<KeyCommand> make(std::string_view input, KeyModifierFlags modifierFlags, std::string title,
        std::string actionName, Handler handler)
    {
        auto command = std::make_shared<KeyCommand>();
        command->setTitle(std::move(title));
        command->setActionName(std::move(actionName));
        command->setHandler(std::move(handler));
        command->m_input = std::string(input);
        command->m_modifierFlags = modifierFlags;
        return command;
    }

    const std::string& input() const { return m_input; }
    KeyModifierFlags modifierFlags() const { return m_modifierFlags; }
    bool wantsPriorityOverSystemBehavior() const { return m_wantsPriorityOverSystemBehavior; }
    void setWantsPriorityOverSystemBehavior(bool wants) { m_wantsPriorityOverSystemBehavior = wants; }

    // Caps lock and the numeric-pad bit never decide whether a key press matches.
    bool matches(std::string_view input, KeyModifierFlags modifierFlags) const
    {
        constexpr KeyModifierFlags ignored = kKeyModifierAlphaShift | kKeyModifierNumericPad;
        return m_input == input && (m_modifierFlags & ~ignored) == (modifierFlags & ~ignored);
    }

private:
    std::string m_input;
    KeyModifierFlags m_modifierFlags { 0 };
    bool m_wantsPriorityOverSystemBehavior { false };
};

} // namespace platform
