// A view's flight to a new frame and alpha, stepped by the window's frames or the run loop.

#include "platform/runloop/ManualClock.h"
#include "platform/runloop/RunLoop.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewAnimation.h"
#include "platform/ui/ViewChangeObserver.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

namespace platform {

namespace {

class ViewAnimationTest : public ::testing::Test {
protected:
    ViewAnimationTest() { m_window->addSubview(m_view); }

    // Moves the time in a single jump and then lets the run loop do what has come due, so one call
    // is one coarse step and not a row of frames.
    void advance(double seconds)
    {
        m_clock.advance(RunLoop::Duration(seconds));
        RunLoop::main().runUntilIdle();
    }

    ManualClock m_clock;
    std::shared_ptr<Window> m_window = std::make_shared<Window>(Rect { 0, 0, 400, 400 });
    std::shared_ptr<View> m_view = std::make_shared<View>(Rect { 0, 0, 10, 10 });
    int m_completions { 0 };
};

// A presenter whose frames the test draws.
class DrawnFrames final : public ViewChangeObserver {
public:
    // A handle on the registration: the tick is listed from construction until the handle is
    // destroyed.
    class Ticks final : public FrameTicks {
    public:
        Ticks(DrawnFrames& frames, std::function<void()> tick)
            : m_frames(frames)
        {
            m_frames.ticks.push_back(std::move(tick));
        }
        // Empties the whole list and not just its own entry, which holds as long as one handle
        // exists at a time.
        ~Ticks() override { m_frames.ticks.clear(); }

    private:
        DrawnFrames& m_frames;
    };

    void viewDidChange(View&, ViewChanges) override { }
    std::unique_ptr<FrameTicks> frameTicks(std::function<void()> tick) override
    {
        return std::make_unique<Ticks>(*this, std::move(tick));
    }
    void draw()
    {
        // Walks a copy, because a tick that ends the animation can destroy its Ticks, and that
        // clears the list in the middle of the loop.
        for (auto& tick : std::vector(ticks))
            tick();
    }

    std::vector<std::function<void()>> ticks;
};

} // namespace

TEST_F(ViewAnimationTest, TheViewFliesToItsTargetAndTheCompletionRunsOnceAtTheEnd)
{
    m_view->setAlpha(0.5);
    // Half way, x is 50 of 100, y is 100 of 200 and alpha is 0.75, between 0.5 and 1. The path in
    // y is twice as long, hence its doubled tolerance.
    animateView(*m_view, 0.3, { 100, 200, 30, 40 }, 1, [this] { ++m_completions; });
    EXPECT_EQ(m_view->frame(), (Rect { 0, 0, 10, 10 })) << "nothing moves before the first frame";

    advance(0.15);
    EXPECT_NEAR(m_view->frame().origin.x, 50, 3) << "half way at half time";
    EXPECT_NEAR(m_view->frame().origin.y, 100, 6);
    EXPECT_NEAR(m_view->alpha(), 0.75, 0.03);
    EXPECT_EQ(m_completions, 0);

    // 0.15 + 0.2 = 0.35 seconds lies past the duration of 0.3, so the values must now be the exact
    // target, with no overshoot.
    advance(0.2);
    EXPECT_EQ(m_view->frame(), (Rect { 100, 200, 30, 40 }));
    EXPECT_EQ(m_view->alpha(), 1);
    EXPECT_EQ(m_completions, 1);
    advance(1);
    EXPECT_EQ(m_completions, 1);
    EXPECT_FALSE(RunLoop::main().timeUntilNextTimer()) << "no timer is left running";
}

TEST_F(ViewAnimationTest, TheWindowsFramesStepItAndAViewOutsideAWindowJumps)
{
    DrawnFrames frames;
    m_window->setChangeObserver(&frames);
    animateView(*m_view, 0.3, { 100, 0, 10, 10 }, 1, [this] { ++m_completions; });
    ASSERT_EQ(frames.ticks.size(), 1u);
    // The clock moves without the run loop being run, so the step seen next comes from draw().
    m_clock.advance(RunLoop::Duration(0.15));
    frames.draw();
    EXPECT_NEAR(m_view->frame().origin.x, 50, 3);
    m_clock.advance(RunLoop::Duration(0.2));
    frames.draw();
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(m_view->frame().origin.x, 100);
    EXPECT_EQ(m_completions, 1);
    EXPECT_TRUE(frames.ticks.empty()) << "the window's frames are let go";
    // The fixture's window outlives the local observer, so the pointer is taken back first.
    m_window->setChangeObserver(nullptr);

    // This view has no window. The clock stands still after the call, so reaching the target shows
    // that the 0.3 seconds are not waited for.
    auto loose = std::make_shared<View>(Rect { 0, 0, 10, 10 });
    animateView(*loose, 0.3, { 7, 7, 1, 1 }, 0.2, [this] { ++m_completions; });
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(loose->frame(), (Rect { 7, 7, 1, 1 }));
    EXPECT_EQ(m_completions, 2);
}

} // namespace platform
