/*
 * Chooses the look of a pane's privacy cover and builds it. modeFor reads the private-mode or the
 * normal-mode setting and turns it into a mode, or into nothing when no cover is wanted; raise
 * takes such a mode and lays the finished view over the host. The two share no state, so the
 * caller passes the mode on and keeps the returned view in order to remove it later.
 */
#include "browser/window/PrivacyShield.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/VisualEffectView.h"
#include "ui/controls/ViewConstraints.h"
#include "users/Settings.h"
#include "users/settings/SettingsReaders.h"
#include "users/User.h"

namespace vu {
namespace {

constexpr double kSymbolAlpha = 0.25;

// The shield's content follows its size: the blur covers it, the symbol sits in the middle
// quarter.
class ShieldView final : public platform::View {
public:
    void layoutSubviews() override
    {
        auto size = bounds().size;
        for (auto& subview : subviews()) {
            // The symbol is told from the background by its type. In a 400 by 800 shield it gets
            // the frame 150, 300, 100, 200; any other subview fills the whole shield.
            if (dynamic_cast<platform::ImageView*>(subview.get()))
                subview->setFrame({ { size.width * 3 / 8, size.height * 3 / 8 }, { size.width / 4, size.height / 4 } });
            else
                subview->setFrame({ {}, size });
        }
        View::layoutSubviews();
    }
};

std::optional<int> storedNormalMode()
{
    auto stored = platform::UserDefaults::standard().objectForKey(PrivacyShield::kNormalModeKey);
    // A missing key means no shield was chosen, which is kept apart from an unreadable or
    // out-of-range value; modeFor answers both alike.
    if (stored.isNull())
        return PrivacyShield::none;
    auto number = settings::readInteger(stored);
    if (!number || *number < PrivacyShield::none || *number > PrivacyShield::black)
        return std::nullopt;
    return static_cast<int>(*number);
}

std::shared_ptr<platform::Image> symbolImage()
{
    if (auto symbol = platform::Image::systemImage(PrivacyShield::kSymbolName))
        return symbol;
    return platform::Image::named(PrivacyShield::kSymbolName);
}

} // namespace

std::optional<int> PrivacyShield::modeFor(User& user, bool force)
{
    // Only the normal-mode value is range-checked here; raise draws any mode other than white and
    // black as blur.
    auto mode = user.settings().privateMode() ? std::optional(Settings::taskSwitcherScreenshotPrivateMode())
                                              : storedNormalMode();
    if (!mode)
        return force ? std::optional<int>(blur) : std::nullopt;
    if (*mode == none)
        return force ? std::optional<int>(blur) : std::nullopt;
    return mode;
}

std::shared_ptr<platform::View> PrivacyShield::raise(platform::View& host, int mode)
{
    auto shield = std::make_shared<ShieldView>();
    shield->setFrame(host.bounds());
    shield->setAlpha(1);
    if (mode == white) {
        shield->setBackgroundColor(platform::Color::whiteColor());
    } else if (mode == black) {
        shield->setBackgroundColor(platform::Color::black());
    } else {
        shield->setBackgroundColor(platform::Color::clear());
        // Added before the symbol, so that the symbol is drawn over the blur.
        shield->addSubview(std::make_shared<platform::VisualEffectView>(platform::BlurEffectStyle::systemUltraThinMaterial));
    }

    auto symbol = std::make_shared<platform::ImageView>(symbolImage());
    symbol->setTintColor(mode == black ? platform::Color::whiteColor() : platform::Color::black());
    symbol->setAlpha(kSymbolAlpha);
    symbol->setContentMode(platform::ImageView::ContentMode::ScaleAspectFit);
    shield->addSubview(symbol);

    host.addSubview(shield);
    // The constraints need the shield inside the host's view tree, so it is added first; with the
    // translation left on, its frame would turn into constraints competing with the pins.
    shield->setTranslatesAutoresizingMaskIntoConstraints(false);
    pinVertically(*shield, host, false, 0);
    pinHorizontally(*shield, host, false, 0);
    // Lays the shield out at once, so the blur and symbol have their frames before the caller gets
    // it.
    shield->layoutIfNeeded();
    return shield;
}

} // namespace vu
