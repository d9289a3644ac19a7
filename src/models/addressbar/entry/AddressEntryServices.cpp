/*
 * Keeps one process-wide pointer, null until setCurrent runs; it isn't owned, so the installer
 * keeps the object alive.
 */
#include "models/addressbar/entry/AddressEntryServices.h"

namespace vu {

namespace {

AddressEntryServices* s_current = nullptr;

} // namespace

AddressEntryServices* AddressEntryServices::current() { return s_current; }

void AddressEntryServices::setCurrent(AddressEntryServices* services) { s_current = services; }

} // namespace vu
