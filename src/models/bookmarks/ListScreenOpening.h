#pragma once

#include <functional>

namespace platform {
class ViewController;
}

namespace vu {

class WebURL;

// Hands an address chosen on a list screen to the handler its creator gave. A page opened in a
// background tab leaves the screen up, so that the user can pick more; any other destination
// closes the screen's presentation first and hands the address over once it is gone. Nothing
// happens when the screen is freed before that.
void openFromListScreen(platform::ViewController& screen, const WebURL&, std::function<void(const WebURL&)> handler);

} // namespace vu
