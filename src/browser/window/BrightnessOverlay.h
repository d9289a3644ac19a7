#pragma once

#include <memory>

namespace platform {
class View;
}

namespace vu {

class User;

// The black view over a pane that dims pages below the screen's own lowest brightness: its
// opacity follows the user's brightness setting ("brightness", in thousandths).
class BrightnessOverlay {
public:
    // At or above this brightness nothing is dimmed.
    static constexpr double kFullBrightness = 0.99;
    // The opacity at brightness 0.
    static constexpr double kDarkest = 0.8;

    BrightnessOverlay() = delete;

    // Dims the host by a brightness of 0 to 1 through the overlay in `overlay`, made on first
    // need and dropped at full brightness. With `fromSettings` the stored brightness applies
    // (nothing without a user); otherwise the given one is stored for the user, and a brightness
    // the user already has changes nothing. Brightness beyond 1 is full brightness.
    static void update(
        std::shared_ptr<platform::View>& overlay, platform::View& host, User*, double brightness, bool fromSettings);
};

} // namespace vu
