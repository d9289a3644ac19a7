#pragma once

namespace vu {

// The accounts show their services' sign-in pages in the app's own sign-in screens.
void installSignInScreens();

} // namespace vu
