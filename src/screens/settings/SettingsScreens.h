#pragma once

namespace vu {

// Makes the settings reachable, once at start: link rows open sub-panels by the name
// "SettingsViewController", documents by "DocumentViewController" and the list of iCloud files
// by "iCloudAllFilesController"; the news after an update answers the what's-new screen, the
// command `settings` opens the settings window and `history` the history by day, a tab's print
// lays out its pages with `PrintRenderer`, and the downloads browser's rules button opens the
// download rules list.
void installSettingsScreens();

} // namespace vu
