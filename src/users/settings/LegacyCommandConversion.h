#pragma once

#include "commands/ToolbarItemType.h"
#include "platform/foundation/Value.h"

#include <optional>
#include <span>
#include <string_view>

namespace vu {

class Settings;

// The older generation named commands by text in its toolbar, menu and keyboard settings, and
// by a position in a list of 90 actions in its gesture settings. These turn them into commands.

struct LegacyItemName {
    std::string_view name;
    ToolbarItemType::Case item;
};

// The old names in their table order; some names occur twice with the same command.
std::span<const LegacyItemName> legacyItemNames();
// The command of an old gesture action position; nothing outside 0 to 89.
std::optional<ToolbarItemType> legacyGestureAction(std::int64_t position);

// The commands of an old layout, in order: elements without a known name, or whose command is
// `none`, are dropped. Nothing when no command is left.
std::optional<CommandList> legacyToolbarItems(
    const platform::Array& layout, bool favoritesAsButton, bool fixedAsFlexible);

// The command of an old keyboard command name: the name itself when the table holds it, else the
// longest table name that begins the text (so "FontSize?Increase" stays itself and a name the
// table lacks still finds the command it extends). Nothing when no name fits.
std::optional<ToolbarItemType> legacyKeyboardCommand(std::string_view text);

// Converts the gesture settings, the toolbar and menu layouts and the keyboard commands of the
// older generation in one user's settings.
void convertLegacyCommands(Settings&);

} // namespace vu
