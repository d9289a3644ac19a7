// Leaving kiosk mode by the exit gesture, from touches on the running window.

#include "browser/window/BrowserWindowTestSupport.h"

#include "foundation/locale/LocalizedString.h"
#include "platform/runloop/RunLoop.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Event.h"
#include "platform/ui/Window.h"
#include "support/ui/ScreenDriver.h"
#include "ui/controls/AlertServices.h"
#include "ui/shell/WindowEventHook.h"
#include "users/KioskUser.h"
#include "users/UserManager.h"

#include <gtest/gtest.h>

namespace vu::test {

namespace {

// Sends touches through a real window, so that the installed event hook sees them, and reads the
// resulting alert from the screen. The test itself fills m_screen, since the pane needs a
// logged-in kiosk user first; touch() and alert() dereference it and must come after that.
class KioskExitGestureTest : public BrowserWindowTest {
protected:
    void SetUp() override
    {
        BrowserWindowTest::SetUp();
        WindowEventHook::install();
        AlertServices::shared().install();
    }
    void TearDown() override
    {
        // The screen goes first, while the services and the user behind its pane still exist. Left
        // to the fixture's destructor, it would outlive the base teardown.
        m_screen.reset();
        AlertServices::shared().uninstall();
        BrowserWindowTest::TearDown();
        WindowEventHook::uninstall();
    }

    void touch(std::initializer_list<platform::Point> fingers)
    {
        platform::Event event { platform::Event::Type::Touches, 1, {} };
        // Raised before use, so the fingers are numbered from 1. They share one event and
        // therefore count as touching at the same moment.
        std::uint64_t identifier = 0;
        for (auto location : fingers)
            event.allTouches.push_back({ .identifier = ++identifier, .phase = platform::Touch::Phase::Began,
                .type = platform::Touch::Type::Direct, .location = location });
        m_screen->window().sendEvent(event);
        platform::RunLoop::main().runUntilIdle();
    }
    platform::AlertController* alert() const { return m_screen->alert(); }

    std::unique_ptr<ScreenDriver> m_screen;
};

} // namespace

TEST_F(KioskExitGestureTest, TheGestureOnTheWindowAsksTheKioskUserForThePassword)
{
    auto& kiosk = UserManager::shared().kioskUser();
    kiosk.setExitGesture(ExitGesture::tapLeftRight);
    kiosk.loginExclusively("session-1");
    m_screen = std::make_unique<ScreenDriver>(makePane(&kiosk), platform::Size { 400, 800 });

    touch({ { 200, 400 }, { 220, 400 } });
    EXPECT_FALSE(alert()) << "two fingers in the middle are no exit gesture";

    // On the 400 wide window both fingers lie 30 from an edge, one on each side.
    touch({ { 30, 400 }, { 370, 400 } });
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->title(), localizedString("Password"));
}

} // namespace vu::test
