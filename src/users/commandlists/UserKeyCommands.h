#pragma once

#include "platform/foundation/Value.h"
#include "platform/ui/KeyCommand.h"
#include "users/Settings.h"

#include <memory>
#include <string_view>

namespace vu {

// The action every user key command names; the browser window performs it by reading the
// command's property list: the command's raw value, or {"type": raw value, "param": text} for
// a command that opens a web site, a module or an app with a parameter.
inline constexpr std::string_view kKeyActionName = "keyAction:";

// The user's keyboard shortcuts ("keyboardCommands", else the defaults of the user's kind) as
// key commands whose handler is `keyAction`. Built once and kept in the settings until the
// shortcuts change; malformed entries are skipped.
const Settings::KeyCommands& userKeyCommands(Settings&, const platform::Command::Handler& keyAction);

// One stored shortcut {"key", "modifiers", "type", optional "typeApp", "typeURL", "typeModule"}
// as a key command; nothing when an entry is malformed, names no command or names `none`.
std::shared_ptr<platform::KeyCommand> makeUserKeyCommand(
    const platform::Dictionary& entry, const platform::Command::Handler& keyAction);

} // namespace vu
