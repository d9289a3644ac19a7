/*
 * Turns the user's stored keyboard shortcuts into platform key commands that share one handler. On
 * first use userKeyCommands passes each stored entry through makeUserKeyCommand, which checks it,
 * sets its priority over the system and attaches the property list that tells the handler what to
 * run. The finished list is kept in the settings, and later calls return it from there.
 */
#include "users/commandlists/UserKeyCommands.h"

#include "commands/ToolbarItemType.h"
#include "users/settings/SettingsCommands.h"

#include <algorithm>
#include <limits>

namespace vu {

namespace {

// The parameter of a command that opens something named by the shortcut, in this order.
constexpr std::string_view kParameterKeys[] { "typeApp", "typeURL", "typeModule" };

bool takesParameter(ToolbarItemType type)
{
    return type == ToolbarItemType::openWebSite || type == ToolbarItemType::openModule
        || type == ToolbarItemType::openInApp;
}

// A key that types text unless Command, Control or Option is held. Such a shortcut must not
// win over the system, or typing in a web form would run commands.
bool typesText(std::string_view input, platform::KeyModifierFlags modifiers)
{
    constexpr auto commandModifiers
        = platform::kKeyModifierCommand | platform::kKeyModifierControl | platform::kKeyModifierAlternate;
    // Other modifiers, such as Shift, do not count here: Shift with "a" still types a letter.
    if (modifiers & commandModifiers)
        return false;
    // UIKit names special keys, such as the arrows, with printable strings of this form, so they
    // must be caught before the character test below.
    if (input.empty() || input.starts_with("UIKeyInput"))
        return false;
    // Return or Tab types no text by this test. The unsigned type matters: as a negative char, a
    // UTF-8 byte from 0x80 up would pass for a control character.
    return std::ranges::none_of(input, [](unsigned char c) { return c < 0x20 || c == 0x7f; });
}

platform::Value propertyList(ToolbarItemType type, const platform::Dictionary& entry)
{
    platform::Value rawValue(type.rawValue());
    if (!takesParameter(type))
        return rawValue;
    // The first key that holds a string wins; without one, the command gets the bare raw value.
    for (auto key : kParameterKeys) {
        auto* parameter = platform::find(entry, key);
        if (parameter && parameter->isString())
            return platform::Dictionary { { "type", rawValue }, { "param", *parameter } };
    }
    return rawValue;
}

} // namespace

std::shared_ptr<platform::KeyCommand> makeUserKeyCommand(
    const platform::Dictionary& entry, const platform::Command::Handler& keyAction)
{
    auto* typeValue = platform::find(entry, "type");
    auto* key = platform::find(entry, "key");
    auto* modifiers = platform::find(entry, "modifiers");
    if (!typeValue || !typeValue->isInteger() || !key || !key->isString() || !modifiers || !modifiers->isInteger())
        return nullptr;
    auto modifierBits = modifiers->integerValue();
    // The range is checked before the cast, which would otherwise turn a negative or oversized
    // number into some other set of modifiers.
    if (modifierBits < 0 || modifierBits > std::numeric_limits<platform::KeyModifierFlags>::max())
        return nullptr;
    auto type = ToolbarItemType::fromRawValue(typeValue->integerValue());
    if (!type || *type == ToolbarItemType::none)
        return nullptr;

    auto flags = static_cast<platform::KeyModifierFlags>(modifierBits);
    auto command = platform::KeyCommand::make(
        *key->string(), flags, commandChoiceTitle(type->rawValue()), std::string(kKeyActionName), keyAction);
    command->setPropertyList(propertyList(*type, entry));
    command->setWantsPriorityOverSystemBehavior(!typesText(*key->string(), flags));
    return command;
}

const Settings::KeyCommands& userKeyCommands(Settings& settings, const platform::Command::Handler& keyAction)
{
    // The handler is used only while building: a later call with another `keyAction` still gets
    // the commands made with the first one.
    if (!settings.uiKeyboardCommands()) {
        Settings::KeyCommands commands;
        for (auto& entry : settings.keyboardCommands()) {
            if (auto command = makeUserKeyCommand(entry, keyAction))
                commands.push_back(std::move(command));
        }
        settings.setUIKeyboardCommands(std::move(commands));
    }
    return *settings.uiKeyboardCommands();
}

} // namespace vu
