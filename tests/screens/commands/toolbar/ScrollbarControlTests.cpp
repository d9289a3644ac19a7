/*
 * Checks how the scrollbar control and a scroll view drive each other: update() turns the page's
 * content size and offset into the frame of the handle, and scrollToTouch() turns a touch on the
 * control into a content offset. The control is handed no page; the fixture links the two by
 * putting the control in the pane's view and the page in the pane's tab. The tests change the page
 * first, then call update(), then read the handle. Fading runs on the test clock, which is
 * advanced by hand.
 */
#include "screens/commands/toolbar/ScrollbarControl.h"

#include "screens/commands/CommandsTestSupport.h"
#include "support/ui/ScreenDriver.h"

#include "platform/ui/Event.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/LayoutGuide.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

namespace vu {
namespace {

using namespace std::chrono_literals;
using test::FakePane;

// A pane whose active tab shows a page of 10 000 points in 800 visible points, and the control
// along the right edge of the pane's view.
class Scrollbar : public test::CommandsTest {
protected:
    Scrollbar()
    {
        m_page->setFrame({ { 0, 0 }, { 1000, 800 } });
        m_page->setContentSize({ 1000, 10000 });
        m_pane->tab.scroll = m_page;
        m_pane->view().addSubview(m_control);
        m_control->setFrame({ { 1010, 0 }, { ScrollbarControl::kWidth, 800 } });
    }

    // Makes a touch at height y of the control, 5 points in from its left edge. The point is
    // converted out of the control's own coordinates because the same touch is also sent through
    // the window.
    platform::Touch touchAt(double y) const
    {
        return platform::Touch { .location = m_control->convertPoint({ 5, y }, nullptr) };
    }

    std::shared_ptr<FakePane> m_pane = std::make_shared<FakePane>(&user());
    // Built from m_pane, so it has to be declared after it.
    test::ScreenDriver m_driver { m_pane };
    std::shared_ptr<platform::ScrollView> m_page = std::make_shared<platform::ScrollView>();
    std::shared_ptr<ScrollbarControl> m_control = std::make_shared<ScrollbarControl>();
};

// The track is the visible height less 2 points at either end, 800 - 4 = 796. The handle is 796 *
// 796 / 10000 = 63.3616 long, and with the page at its end its top lies at 2 + 9200 * 796 / 10000
// = 734.32.
TEST_F(Scrollbar, TheHandleMirrorsTheVisiblePartOfThePage)
{
    // Before the first update() the handle has a starting frame that owes nothing to the page: 10
    // points wide, with 2 free on both sides of the 14-point control.
    EXPECT_EQ(m_control->handleView().frame(), (platform::Rect { { 2, 2 }, { 10, 46 } }));
    m_control->update();
    auto handle = m_control->handleView().frame();
    EXPECT_NEAR(handle.size.height, 63.3616, 1e-9);
    EXPECT_DOUBLE_EQ(handle.origin.y, 2);
    EXPECT_DOUBLE_EQ(handle.origin.x, 2);
    m_page->setContentOffset({ 0, 9200 });
    m_control->update();
    EXPECT_NEAR(m_control->handleView().frame().origin.y, 734.32, 0.01);

    // A very long page draws a 30-point handle.
    m_page->setContentSize({ 1000, 100000 });
    m_control->update();
    // The proportion alone would give 796 * 796 / 100000 = 6.3 points, so the lower limit applies.
    EXPECT_DOUBLE_EQ(m_control->handleView().frame().size.height, 30);
    // A page shorter than the track: the handle is at least the track long, and the divisor 1.
    m_page->setContentSize({ 1000, 50 });
    m_page->setContentOffset({ 0, 0 });
    m_control->update();
    EXPECT_GE(m_control->handleView().frame().size.height, 796);
}

TEST_F(Scrollbar, ATouchScrollsThePageSoTheHandleFollowsTheFinger)
{
    m_page->setContentInset({ 20, 0, 0, 0 });
    m_page->setContentOffset({ 0, 500 });
    m_control->scrollToTouch({ touchAt(0) });
    // The top of the page is the negative top inset, not 0.
    EXPECT_DOUBLE_EQ(m_page->contentOffset().y, -20);
    m_control->scrollToTouch({ touchAt(800) });
    // These terms come down to the largest offset: r is 10000 - 776 = 9224, and 9224 - 4 - 20 =
    // 9200, which leaves the last 800 points in view.
    double r = 10000 - (800 - 4 - 20);
    EXPECT_DOUBLE_EQ(m_page->contentOffset().y, r - 4 - 20);
    // No touch, nothing.
    m_control->scrollToTouch({});
    EXPECT_DOUBLE_EQ(m_page->contentOffset().y, r - 4 - 20);
}

TEST_F(Scrollbar, AFingerDraggedAlongTheControlMovesThePage)
{
    // The events below reach the control through the window, so the views are laid out first.
    m_driver.window().layoutIfNeeded();
    auto at = [&](double y, platform::Touch::Phase phase) {
        auto touch = touchAt(y);
        // One identifier in all three phases makes them the touch of a single finger.
        touch.identifier = 7;
        touch.phase = phase;
        m_driver.window().sendEvent(platform::Event { .allTouches = { touch } });
    };
    at(400, platform::Touch::Phase::Began);
    double middle = m_page->contentOffset().y;
    EXPECT_GT(middle, 4000);
    EXPECT_LT(middle, 6000);
    at(600, platform::Touch::Phase::Moved);
    EXPECT_GT(m_page->contentOffset().y, middle);
    at(600, platform::Touch::Phase::Ended);
}

// A page laid out clear of bars over the pane (fullscreen) starts below the control's top: the
// track starts where the page does, and a touch there scrolls the page to its top.
TEST_F(Scrollbar, TheTrackStartsWhereThePageIsLaidOut)
{
    auto webView = std::make_shared<platform::View>(platform::Rect { { 0, 0 }, { 1000, 860 } });
    m_pane->view().addSubview(webView);
    webView->addSubview(m_page);
    // The page takes the lower 800 of the web view's 860 points while the control spans all of
    // them, so the handle starts at 60 + 2 = 62.
    m_page->setFrame({ { 0, 60 }, { 1000, 800 } });
    m_control->setFrame({ { 1010, 0 }, { ScrollbarControl::kWidth, 860 } });
    m_control->update();
    EXPECT_DOUBLE_EQ(m_control->handleView().frame().origin.y, 62);
    m_page->setContentOffset({ 0, 5000 });
    m_control->scrollToTouch({ touchAt(60) });
    EXPECT_DOUBLE_EQ(m_page->contentOffset().y, 0);
    m_control->scrollToTouch({ touchAt(860) });
    m_control->update();
    auto handle = m_control->handleView().frame();
    EXPECT_NEAR(handle.maxY(), 860 - 2, 5) << "the handle ends with the page";
}

TEST_F(Scrollbar, ATrackNoLongerThanTheHandleScrollsNothing)
{
    // A visible height of 12 points leaves a track of 8: shorter than the 10-point touch handle.
    m_page->setFrame({ { 0, 0 }, { 1000, 12 } });
    m_page->setContentOffset({ 0, 40 });
    m_control->scrollToTouch({ touchAt(5) });
    EXPECT_DOUBLE_EQ(m_page->contentOffset().y, 40);
}

// The wait before fading starts anew with the second update(), made at 1.0 s. At 2.0 s the control
// is still opaque, and at 2.3 s, 1.3 s after that update, it has faded.
TEST_F(Scrollbar, FadesAfterTheLastActivityAndWakesAtOnce)
{
    m_control->update();
    EXPECT_EQ(m_control->alpha(), 1);
    m_clock.advance(1.0s);
    m_control->update();
    m_clock.advance(1.0s);
    EXPECT_EQ(m_control->alpha(), 1);
    m_clock.advance(0.3s);
    EXPECT_EQ(m_control->alpha(), ScrollbarControl::kFadedAlpha);
    m_control->scrollToTouch({ touchAt(100) });
    EXPECT_EQ(m_control->alpha(), 1);

    // Without a page it keeps its state.
    m_pane->tabCount = 0;
    // Two seconds outlast the wait after the touch, so the control fades; the update() that
    // follows finds no tab and must not wake it.
    m_clock.advance(2s);
    m_control->update();
    EXPECT_EQ(m_control->alpha(), ScrollbarControl::kFadedAlpha);
}

TEST_F(Scrollbar, LiesAlongTheSafeAreaEdgeTheSettingNames)
{
    // Setting 2 means the left edge, 1 and 0 the right. In a window 600 wide with insets of 30 and
    // 40, the control starts at 30 or at 600 - 40 - 14 = 546.
    for (auto [side, attribute] : { std::pair { 1, platform::LayoutAttribute::Right },
             std::pair { 2, platform::LayoutAttribute::Left }, std::pair { 0, platform::LayoutAttribute::Right } }) {
        auto container = std::make_shared<platform::Window>(platform::Rect { { 0, 0 }, { 600, 400 } });
        container->setSafeAreaInsets({ 0, 30, 0, 40 });
        auto control = ScrollbarControl::install(*container, side);
        container->layoutIfNeeded();
        EXPECT_EQ(control->frame().size.width, ScrollbarControl::kWidth) << side;
        EXPECT_EQ(control->frame().size.height, 400) << side;
        EXPECT_EQ(control->frame().origin.x, attribute == platform::LayoutAttribute::Left ? 30 : 600 - 40 - 14) << side;
    }
}

} // namespace
} // namespace vu
