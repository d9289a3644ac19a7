// Windows set to "System" follow the desktop's light or dark style, as the settings portal of a
// private session bus tells it while the windows show.

#include "app/ShellWindowTest.h"

#include "platform/runloop/WorkerPool.h"
#include "platform/services/DesktopAppearance.h"
#include "platform/ui/Color.h"
#include "platform/ui/Window.h"
#include "support/FakeSettingsPortal.h"
#include "support/PrivateSessionBus.h"
#include "support/RunUntil.h"
#include "users/Settings.h"

#include <gtest/gtest.h>

namespace vu::test {

namespace {

using platform::UserInterfaceStyle;

class DesktopAppearanceWindowTest : public ShellWindowTest {
protected:
    static void TearDownTestSuite() { platform::WorkerPool::shared().waitUntilIdle(); }
};

TEST_F(DesktopAppearanceWindowTest, AWindowSetToSystemTurnsDarkWhenTheDesktopDoesAndAWindowSetToLightStaysLight)
{
    FakeSettingsPortal portal(2);
    auto& ann = addCustomUser("Ann");
    ann.settings().setValue(0, "appearance");
    ann.settings().setValue("#ff0000", "tintColorDarkMode");
    ann.settings().setValue("#0000ff", "tintColorLightMode");
    auto& bob = addCustomUser("Bob");
    bob.settings().setValue(1, "appearance");
    auto& annScene = openWindow();
    logIn(ann, annScene);
    auto& bobScene = openWindow();
    logIn(bob, bobScene);
    m_clock.advance(platform::RunLoop::Duration(0.2));
    settle();
    auto& annWindow = *annScene.windows().front();
    auto& bobWindow = *bobScene.windows().front();
    auto& desktop = platform::DesktopAppearance::shared();
    // As the app starts watching the desktop.
    startWatchingDesktop();
    ASSERT_TRUE(runUntil([&] { return desktop.prefersDark().has_value(); }, 10));
    settle();
    EXPECT_EQ(annWindow.traitCollection().userInterfaceStyle, UserInterfaceStyle::Light);
    EXPECT_EQ(annWindow.tintColor(), platform::Color(0, 0, 1, 1));

    portal.changeColorScheme(1);
    ASSERT_TRUE(runUntil([&] { return annWindow.traitCollection().userInterfaceStyle == UserInterfaceStyle::Dark; }, 10))
        << "the window set to System follows the desktop";
    EXPECT_EQ(annWindow.tintColor(), platform::Color(1, 0, 0, 1)) << "in the tint of the dark style";
    EXPECT_EQ(bobWindow.traitCollection().userInterfaceStyle, UserInterfaceStyle::Light);

    // Back to light, as the other tests of the process expect of the desktop.
    portal.changeColorScheme(0);
    ASSERT_TRUE(runUntil([&] { return annWindow.traitCollection().userInterfaceStyle == UserInterfaceStyle::Light; }, 10));
    EXPECT_EQ(annWindow.tintColor(), platform::Color(0, 0, 1, 1));
}

} // namespace

} // namespace vu::test
