#pragma once

#include "users/settings/SettingsServices.h"

#include <string>
#include <vector>

namespace vu {

// The settings' questions about commands (titles and icons of the gesture, keyboard and
// quick-action choices), answered by the command set. The settings sit below the command set and
// only know stored raw values, so the app installs these answers at start-up; services of later
// subsystems derive from this class so that the command answers stay when they replace it.
class CommandSettingsServices : public SettingsServices {
public:
    // The titles of the command with that raw value in the interface language, the command's
    // name first; nothing for a number that names no command.
    std::vector<std::string> commandTitles(int rawValue) const override;
    // Its symbol names, the first one to show first; nothing for a number that names no command.
    std::vector<std::string> commandIconNames(int rawValue) const override;

    // Makes the command set's answers the shared settings services, for the life of the process.
    static void install();
};

} // namespace vu
