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

    // With `fromSettings` the stored brightness applies (nothing without a user); otherwise the
    // given one is stored for the user, and a brightness the user already has changes nothing.
    void update(platform::View& host, User*, double brightness, bool fromSettings);
    platform::View* view() const { return m_view.get(); }
    // Takes the overlay away (the pane is torn down).
    void remove();

private:
    std::shared_ptr<platform::View> m_view;
};

} // namespace vu
