#pragma once

namespace vu {

// Sets the start page's screen makers; the app calls it once at start.
void registerStartPageServices();

} // namespace vu
