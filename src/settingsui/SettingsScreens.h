#pragma once

namespace vu {

// Makes the settings reachable, once at start: link rows open sub-panels by the name
// "SettingsViewController", and the command `settings` opens the settings window.
void installSettingsScreens();

} // namespace vu
