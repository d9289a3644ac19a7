#pragma once

namespace vu {

// What the app installs at start so that each subsystem reaches the ones above it: the answers to
// the seams (users, tabs, address entry, page stores, files), the screens opened by name, the
// alert shapes, the account and filter links. The data folders and the cameras are the start's
// own, as they name the machine; everything here runs as well in a test's temporary root.
void installAppServices();
// Takes back what installAppServices() made current, so that the next app in the same process
// (a test's) starts from nothing. Registrations by name stay: they hold no state.
void uninstallAppServices();

} // namespace vu
