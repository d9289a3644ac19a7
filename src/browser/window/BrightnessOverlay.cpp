#include "browser/window/BrightnessOverlay.h"

#include "platform/ui/View.h"
#include "ui/controls/ViewConstraints.h"
#include "users/Settings.h"
#include "users/User.h"
#include "users/settings/SettingsReaders.h"

#include <cmath>

namespace vu {

void BrightnessOverlay::update(platform::View& host, User* user, double brightness, bool fromSettings)
{
    auto stored = user ? settings::readInteger(user->settings().valueForKey("brightness")).value_or(0) : 0;
    if (fromSettings) {
        if (!user)
            return;
        brightness = stored / 1000.0;
    } else {
        // The setting keeps whole thousandths: a value that stores as the same number is the same.
        if (std::trunc(brightness * 1000) == static_cast<double>(stored))
            return;
        if (user)
            user->settings().setBrightness(brightness);
    }

    if (brightness >= kFullBrightness) {
        remove();
        return;
    }
    if (!m_view) {
        m_view = std::make_shared<platform::View>();
        m_view->setUserInteractionEnabled(false);
        m_view->setTranslatesAutoresizingMaskIntoConstraints(false);
        m_view->setBackgroundColor(platform::Color::black());
        m_view->setAlpha(0);
        host.addSubview(m_view);
        pinVertically(*m_view, host, false, 0);
        pinHorizontally(*m_view, host, false, 0);
    }
    host.bringSubviewToFront(*m_view);
    m_view->setAlpha((1 - brightness) * kDarkest);
}

void BrightnessOverlay::remove()
{
    if (!m_view)
        return;
    m_view->setAlpha(0);
    m_view->removeFromSuperview();
    m_view = nullptr;
}

} // namespace vu
