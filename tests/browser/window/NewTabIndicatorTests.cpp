// The indicator that flies from the touched place to where a tab opened in the background landed.

#include "browser/window/BrowserWindowTestSupport.h"

#include "platform/runloop/ManualClock.h"
#include "platform/runloop/RunLoop.h"
#include "platform/ui/Color.h"
#include "support/ui/ScreenDriver.h"

#include <gtest/gtest.h>

namespace vu::test {

namespace {

// The pane's indicator: the small grey dot among its view's own subviews.
platform::View* newTabIndicator(BrowserViewController& pane)
{
    for (auto& subview : pane.view().subviews()) {
        // The dot is recognised by its look alone, so a change to its colour or corner radius must
        // be repeated here. The view keeps ownership of the returned pointer.
        if (subview->backgroundColor() == platform::Color::systemGray3() && subview->cornerRadius() == 7)
            return subview.get();
    }
    return nullptr;
}

} // namespace

TEST_F(BrowserWindowTest, ATabOpenedInTheBackgroundSendsTheIndicatorFromTheTouchToItsPlace)
{
    // Time moves only when the test advances it, so the flight can be stopped halfway. Declared
    // first, the clock is also destroyed after the screen and the pane.
    platform::ManualClock clock;
    auto pane = makePane();
    ScreenDriver screen(pane, { 1000, 700 });
    auto* active = pane->activeTab();
    ASSERT_TRUE(active);
    active->setTouchPoint(platform::Point { 300, 400 });

    pane->newTab(webURL("/b"), { .background = true });
    auto* indicator = newTabIndicator(*pane);
    ASSERT_TRUE(indicator) << "drawn as the tab opens";
    auto start = indicator->frame();
    EXPECT_EQ(start.size, (platform::Size { 8, 8 }));
    EXPECT_DOUBLE_EQ(indicator->alpha(), 0.6);

    clock.advance(platform::RunLoop::Duration(0.15));
    platform::RunLoop::main().runUntilIdle();
    // The same dot must still be there before its frame and opacity are read through the old
    // pointer.
    ASSERT_EQ(newTabIndicator(*pane), indicator) << "still in flight";
    EXPECT_NE(indicator->frame(), start);
    EXPECT_GT(indicator->alpha(), 0.6);
    EXPECT_LT(indicator->alpha(), 0.9);

    // Now 0.35 seconds in all, past the end of the flight. The old pointer may dangle, so the dot
    // is looked up afresh.
    clock.advance(platform::RunLoop::Duration(0.2));
    platform::RunLoop::main().runUntilIdle();
    EXPECT_FALSE(newTabIndicator(*pane)) << "gone once it landed";
}

} // namespace vu::test
