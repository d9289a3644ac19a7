#pragma once

namespace vu {

// The desktop's services behind the platform's seams, as the app uses them: the keychain in the
// session's keyring (its Secret Service, else the Library folder's file), the index of pages the
// shell's search provider reads, the launcher's progress of the downloads, the fingerprint reader
// (fprintd), the location service (GeoClue), the cameras and the offline translator (Apertium). They
// are made for the current data root; main.cpp installs them at start and the app's wiring tests do
// on private buses, so that the browser and its tests start the same services.
void installDesktopServices();
// Puts the platform's own answers back (the keychain stays until the next root names its own).
void uninstallDesktopServices();
// Starts following the desktop's screen reader and its light or dark style (once a process; the
// answers come from the session bus on a worker).
void startWatchingDesktop();

} // namespace vu
