/*
 * Checks the two views that can lie over a browser pane: the privacy shield and the brightness
 * dimming. No real pane is built; a plain 800 by 600 host view stands in for it and already holds
 * one subview, so being on top can be told from being alone. The shield tests go from the stored
 * settings to a mode, and from a mode to the view raised on the host. The dimming tests pass one
 * overlay pointer through repeated updates, which create, change or clear it, so the order of
 * those calls is part of what is checked.
 */
#include "browser/window/BrightnessOverlay.h"
#include "browser/window/PrivacyShield.h"

#include "app/AppWiringTest.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/VisualEffectView.h"
#include "users/Settings.h"

namespace vu::test {
namespace {

class PaneOverlayTest : public AppWiringTest {
protected:
    PaneOverlayTest()
        : m_user(addCustomUser())
        , m_host(std::make_shared<platform::View>(platform::Rect { {}, { 800, 600 } }))
    {
        // Stands for the pane's content: an overlay has to come after it in the subviews, and a
        // count of 1 later means that the overlay has gone.
        m_host->addSubview(std::make_shared<platform::View>(platform::Rect { {}, { 800, 600 } }));
    }

    // An empty value removes the key, so a case can test a setting that was not stored at all. The
    // defaults are shared, so each case has to write both keys or it would see those of the case
    // before.
    static void storeDefault(std::string_view key, std::optional<platform::Value> value)
    {
        auto& defaults = platform::UserDefaults::standard();
        if (value)
            defaults.setObject(key, *value);
        else
            defaults.removeObjectForKey(key);
    }

    User& m_user;
    std::shared_ptr<platform::View> m_host;
};

TEST_F(PaneOverlayTest, TheShieldsLookFollowsTheTaskSwitcherSettingOfTheMode)
{
    // `shown` is the mode expected when the second argument of modeFor is false, `forced` the one
    // when it is true. An empty `shown` means no shield.
    struct Case {
        bool privateMode;
        std::optional<platform::Value> normal;
        std::optional<platform::Value> privateValue;
        std::optional<int> shown;
        std::optional<int> forced;
    };
    using S = PrivacyShield;
    // The modes react differently to odd values. In private mode a missing or unknown value such
    // as 9 gives the blur, and just 0 turns the shield off; in normal mode a missing value, 7 or a
    // text gives no shield. In the row { true, 2, 0 } the normal value 2 is ignored, the private 0
    // gives no shield, and forcing still gives the blur.
    const Case cases[] {
        { true, std::nullopt, std::nullopt, S::blur, S::blur },
        { true, 2, 3, S::black, S::black },
        { true, 2, 0, std::nullopt, S::blur },
        { true, 2, 9, S::blur, S::blur },
        { false, std::nullopt, 3, std::nullopt, S::blur },
        { false, 0, 3, std::nullopt, S::blur },
        { false, 7, 3, std::nullopt, S::blur },
        { false, "two", 3, std::nullopt, S::blur },
        { false, 2, 3, S::white, S::white },
        { false, 3, std::nullopt, S::black, S::black },
    };
    for (auto& test : cases) {
        m_user.settings().setValue(test.privateMode, "privateMode");
        storeDefault("taskSwitcherScreenshotNormalMode", test.normal);
        storeDefault("taskSwitcherScreenshotPrivateMode", test.privateValue);
        // The distance from the start of the array is the row's index, counted from 0.
        auto line = &test - cases;
        EXPECT_EQ(PrivacyShield::modeFor(m_user, false), test.shown) << "case " << line;
        EXPECT_EQ(PrivacyShield::modeFor(m_user, true), test.forced) << "case " << line;
    }
}

TEST_F(PaneOverlayTest, AShieldCoversThePaneOnTopAndKeepsCoveringItWhenItGrows)
{
    struct Case {
        int mode;
        std::optional<platform::Color> background;
        bool blurs;
        platform::Color symbolTint;
    };
    const Case cases[] {
        { PrivacyShield::blur, platform::Color::clear(), true, platform::Color::black() },
        { PrivacyShield::white, platform::Color::whiteColor(), false, platform::Color::black() },
        { PrivacyShield::black, platform::Color::black(), false, platform::Color::whiteColor() },
    };
    for (auto& test : cases) {
        auto shield = PrivacyShield::raise(*m_host, test.mode);
        // A borrowed pointer, valid as long as `shield` is held.
        auto* view = shield.get();
        ASSERT_TRUE(view);
        EXPECT_EQ(m_host->subviews().back().get(), view);
        EXPECT_EQ(view->backgroundColor(), test.background) << test.mode;
        EXPECT_EQ(view->alpha(), 1);

        platform::ImageView* symbol = nullptr;
        bool blurs = false;
        // Only direct subviews are searched. Without an effect view, or with one of another style,
        // `blurs` stays false.
        for (auto& subview : view->subviews()) {
            if (auto* image = dynamic_cast<platform::ImageView*>(subview.get()))
                symbol = image;
            if (auto* effect = dynamic_cast<platform::VisualEffectView*>(subview.get())) {
                blurs = effect->style() == platform::BlurEffectStyle::systemUltraThinMaterial;
                EXPECT_EQ(effect->frame(), view->bounds());
            }
        }
        EXPECT_EQ(blurs, test.blurs) << test.mode;
        ASSERT_TRUE(symbol && symbol->image());
        EXPECT_EQ(symbol->image()->name(), "eye.slash");
        EXPECT_EQ(symbol->tintColor(), test.symbolTint) << test.mode;
        EXPECT_EQ(symbol->alpha(), 0.25);
        // The symbol takes a quarter of each side and is centred: 800 / 4 = 200 wide, starting at
        // (800 - 200) / 2 = 300, and 600 / 4 = 150 high, starting at 225.
        EXPECT_EQ(symbol->frame(), (platform::Rect { { 300, 225 }, { 200, 150 } }));

        // Doubling the host must double the symbol's frame as well, which shows that it is laid
        // out anew and not just placed once.
        m_host->setFrame({ {}, { 1600, 1200 } });
        m_host->layoutIfNeeded();
        EXPECT_EQ(view->frame(), (platform::Rect { {}, { 1600, 1200 } }));
        EXPECT_EQ(symbol->frame(), (platform::Rect { { 600, 450 }, { 400, 300 } }));
        // The next case uses the same host and expects the frames for 800 by 600 again.
        m_host->setFrame({ {}, { 800, 600 } });
        m_host->layoutIfNeeded();
        shield->removeFromSuperview();
    }
}

TEST_F(PaneOverlayTest, TheDimmingFollowsTheBrightnessAndGoesAtFullBrightness)
{
    struct Case {
        double brightness;
        std::optional<double> alpha;
    };
    // The expected alpha is (1 - brightness) * 0.8, so 0.25 gives 0.6 and complete darkness stops
    // at 0.8. At 0.99 the overlay is already gone. The order makes the overlay appear, change, go,
    // come back and go again.
    const Case cases[] {
        { 0.5, 0.4 },
        { 0.0, 0.8 },
        { 0.99, std::nullopt },
        { 0.25, 0.6 },
        { 1.0, std::nullopt },
    };
    std::shared_ptr<platform::View> overlay;
    for (auto& test : cases) {
        BrightnessOverlay::update(overlay, *m_host, &m_user, test.brightness, false);
        // The setting holds whole thousandths: 0.25 is stored as 250.
        EXPECT_EQ(m_user.settings().valueForKey("brightness"), platform::Value(std::int64_t(test.brightness * 1000)));
        if (!test.alpha) {
            EXPECT_FALSE(overlay) << test.brightness;
            EXPECT_EQ(m_host->subviews().size(), 1u);
            continue;
        }
        ASSERT_TRUE(overlay) << test.brightness;
        EXPECT_NEAR(overlay->alpha(), *test.alpha, 1e-9) << test.brightness;
        EXPECT_EQ(m_host->subviews().back(), overlay);
        EXPECT_FALSE(overlay->isUserInteractionEnabled());
        EXPECT_EQ(overlay->backgroundColor(), platform::Color::black());
    }
}

TEST_F(PaneOverlayTest, TheDimmingReadsTheSettingAndIgnoresTheBrightnessItAlreadyHas)
{
    std::shared_ptr<platform::View> overlay;
    // With the last argument true the stored 500 wins over the 1.0 passed in: (1 - 0.5) * 0.8 =
    // 0.4.
    m_user.settings().setValue(500, "brightness");
    BrightnessOverlay::update(overlay, *m_host, &m_user, 1.0, true);
    ASSERT_TRUE(overlay);
    EXPECT_NEAR(overlay->alpha(), 0.4, 1e-9);
    EXPECT_EQ(m_user.settings().valueForKey("brightness"), platform::Value(std::int64_t(500)));

    // The same thousandths: nothing is stored and the overlay is not touched.
    overlay->setAlpha(0.123);
    // 0.123 is not an alpha that a brightness of 0.5 would give, so a recalculation would show up
    // here.
    BrightnessOverlay::update(overlay, *m_host, &m_user, 0.5, false);
    EXPECT_EQ(overlay->alpha(), 0.123);

    // The overlay stays above views added after it once it is updated again.
    m_host->addSubview(std::make_shared<platform::View>());
    // 0.2 is 200 thousandths and differs from the stored 500, so this update is carried out.
    BrightnessOverlay::update(overlay, *m_host, &m_user, 0.2, false);
    EXPECT_EQ(m_host->subviews().back(), overlay);

    // A kiosk tab asks for full brightness as 1000: the setting keeps 1000 thousandths.
    BrightnessOverlay::update(overlay, *m_host, &m_user, 1000.0, false);
    EXPECT_FALSE(overlay);
    EXPECT_EQ(m_user.settings().valueForKey("brightness"), platform::Value(std::int64_t(1000)));

    // Without a user only a given brightness applies.
    std::shared_ptr<platform::View> withoutUser;
    // There is no setting to read without a user, and the 0.3 passed along is not used in its
    // place.
    BrightnessOverlay::update(withoutUser, *m_host, nullptr, 0.3, true);
    EXPECT_FALSE(withoutUser);
    BrightnessOverlay::update(withoutUser, *m_host, nullptr, 0.5, false);
    ASSERT_TRUE(withoutUser);
    EXPECT_NEAR(withoutUser->alpha(), 0.4, 1e-9);
}

} // namespace
} // namespace vu::test
