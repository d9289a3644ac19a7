#include "browser/window/BrightnessOverlay.h"

#include "platform/ui/View.h"
#include "ui/controls/ViewConstraints.h"
#include "users/Settings.h"
#include "users/User.h"
#include "users/settings/SettingsReaders.h"

#include <algorithm>
#include <cmath>

namespace vu {

void BrightnessOverlay::update(
    std::shared_ptr<platform::View>& overlay, platform::View& host, User* user, double brightness, bool fromSettings)
{
    auto stored = user ? settings::readInteger(user->settings().valueForKey("brightness")).value_or(0) : 0;
    if (fromSettings) {
        if (!user)
            return;
        brightness = stored / 1000.0;
    } else {
        // Callers that mean full brightness may say so with any level above it (a kiosk tab
        // says 1000); the setting keeps 0 to 1 in thousandths.
        brightness = std::clamp(brightness, 0.0, 1.0);
        // The setting keeps whole thousandths: a value that stores as the same number is the same.
        if (std::trunc(brightness * 1000) == static_cast<double>(stored))
            return;
        if (user)
            user->settings().setBrightness(brightness);
    }

    if (brightness >= kFullBrightness) {
        if (overlay) {
            overlay->setAlpha(0);
            overlay->removeFromSuperview();
            overlay = nullptr;
        }
        return;
    }
    if (!overlay) {
        overlay = std::make_shared<platform::View>();
        overlay->setUserInteractionEnabled(false);
        overlay->setTranslatesAutoresizingMaskIntoConstraints(false);
        overlay->setBackgroundColor(platform::Color::black());
        overlay->setAlpha(0);
        host.addSubview(overlay);
        pinVertically(*overlay, host, false, 0);
        pinHorizontally(*overlay, host, false, 0);
    }
    host.bringSubviewToFront(*overlay);
    overlay->setAlpha((1 - brightness) * kDarkest);
}

} // namespace vu
