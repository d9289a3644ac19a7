#pragma once

#include "commands/ToolbarItemType.h"
#include "platform/foundation/Value.h"

#include <optional>
#include <string>
#include <variant>

namespace vu {

// What a key command of the window stands for, read from its property list.
struct CommandKey {
    ToolbarItemType command;
};
struct CommandWithParameterKey {
    ToolbarItemType command;
    std::string parameter;
    // openWebSite, openModule and openInApp expand the parameter as a template of the page.
    bool expandsTemplate { false };
};
struct AccessKey {
    std::string key;
};
using KeyCommandAction = std::variant<CommandKey, CommandWithParameterKey, AccessKey>;

// An integer names a command by its raw value, a dictionary a command ("type") with a text
// parameter ("param"), a text an access key of the page; anything else, and a number that names
// no command, stands for nothing.
std::optional<KeyCommandAction> keyCommandAction(const platform::Value& propertyList);

} // namespace vu
