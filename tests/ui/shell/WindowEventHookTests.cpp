/*
 * Feeds made-up touches and mouse presses to the window event hook and checks the notices it
 * posts. One path sends events through a real window with the hook installed and reads the notices
 * back as strings from m_notices. The other calls the gesture checks directly with tables of
 * points, which needs no active gesture. The hook and the active exit gesture are set on the class
 * and not on the fixture, so the fixture installs and uninstalls the hook around each test, and
 * tests that activate a gesture clear it at their end.
 */
#include "ui/shell/WindowEventHook.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/runloop/ManualClock.h"
#include "platform/runloop/RunLoop.h"
#include "platform/ui/Event.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

namespace vu {
namespace {

using platform::Touch;

// The window event hook installed, with every notice it posts recorded as text.
class WindowEventHookTest : public ::testing::Test {
protected:
    WindowEventHookTest()
    {
        // install() answers false while a hook is in place, so one left installed earlier would
        // fail the check on the next line.
        WindowEventHook::uninstall();
        EXPECT_TRUE(WindowEventHook::install());
        auto& center = platform::NotificationCenter::defaultCenter();
        for (auto name : { WindowEventHook::kTouchDownEvent, WindowEventHook::kTouchUpEvent, WindowEventHook::kTouchMoveEvent,
                 WindowEventHook::kKioskExitGesture, WindowEventHook::kShakeEvent }) {
            m_tokens.push_back(center.addObserver(std::string(name), [this](const platform::Notification& notice) {
                // Notices with touch information are recorded with their count, as in
                // "touchDownEvent 2"; those without it, such as "shakeEvent", by name alone.
                auto info = TouchEventInfo::from(notice);
                m_notices.push_back(notice.name + (info ? " " + std::to_string(info->touchCount) : ""));
            }));
        }
    }
    ~WindowEventHookTest() override { WindowEventHook::uninstall(); }

    // Sends all the touches as one event. Identifiers start at 1 in each event and follow the
    // position in the list, so a second finger has 2 while the first is listed and 1 once it is
    // sent alone.
    void send(std::vector<std::pair<Touch::Phase, platform::Point>> touches, Touch::Type type = Touch::Type::Direct)
    {
        platform::Event event;
        std::uint64_t identifier = 0;
        for (auto [phase, location] : touches)
            event.allTouches.push_back({ ++identifier, phase, type, location, 1 });
        m_window->sendEvent(event);
        // Lets work queued on the main run loop finish, so that the notices are there when the
        // test reads them.
        platform::RunLoop::main().runUntilIdle();
    }

    // The same 400 by 800 size is passed to the direct gesture checks, so points mean the same in
    // both.
    std::shared_ptr<platform::Window> m_window { std::make_shared<platform::Window>(platform::Rect { {}, { 400, 800 } }) };
    std::vector<std::unique_ptr<platform::ObserverToken>> m_tokens;
    std::vector<std::string> m_notices;
};

TEST_F(WindowEventHookTest, ReportsTouchesGoingDownMovingAndUp)
{
    using P = Touch::Phase;
    EXPECT_FALSE(WindowEventHook::install()) << "once per process";
    send({ { P::RegionMoved, { 10, 10 } } }, Touch::Type::IndirectPointer);
    EXPECT_TRUE(m_notices.empty()) << "hovering is no touch";

    send({ { P::Began, { 100, 100 } } });
    // The three moves are steps of 10, 7.5 and 9.5 points and end 27 points from the start.
    // Together they give one move notice, so a move is not reported for every event.
    send({ { P::Moved, { 110, 100 } } });
    send({ { P::Moved, { 117.5, 100 } } });
    send({ { P::Moved, { 127, 100 } } });
    // The resting finger is listed too, since the count covers all touches that are down: 2 here,
    // then 1 and 0 as the fingers lift. An ended touch no longer counts in its own notice.
    send({ { P::Stationary, { 127, 100 } }, { P::Began, { 200, 200 } } });
    send({ { P::Ended, { 127, 100 } }, { P::Stationary, { 200, 200 } } });
    send({ { P::Ended, { 200, 200 } } });
    EXPECT_EQ(m_notices, (std::vector<std::string> { "touchDownEvent 1", "touchMoveEvent 1", "touchDownEvent 2",
                             "touchUpEvent 1", "touchUpEvent 0" }));

    m_notices.clear();
    // The run loop is not run after this call, so the notice has to be posted before shake()
    // returns.
    WindowEventHook::shake(*m_window);
    EXPECT_EQ(m_notices, std::vector<std::string> { "shakeEvent" });
}

TEST_F(WindowEventHookTest, RecognisesTheActiveKioskExitGestureOnly)
{
    using P = Touch::Phase;
    // One finger near each side would fit tapLeftRight, but without an active gesture no exit
    // notice may come.
    send({ { P::Began, { 30, 400 } }, { P::Began, { 370, 400 } } });
    EXPECT_TRUE(std::ranges::find(m_notices, "kioskExitGesture") == m_notices.end()) << "no active gesture";

    struct Case {
        ExitGesture gesture;
        std::vector<platform::Point> touches;
        bool recognised;
    };
    // A pair must lie at opposite edges: 30 and 370 are each 30 points from a side, while 30 and
    // 70 leave the right side empty. A third touch in the middle spoils the pair. The corners need
    // one touch each, and four fingers do not pass for five.
    std::vector<Case> cases {
        { ExitGesture::tapLeftRight, { { 30, 400 }, { 370, 400 } }, true },
        { ExitGesture::tapLeftRight, { { 30, 400 }, { 70, 400 } }, false },
        { ExitGesture::tapLeftRight, { { 30, 400 }, { 370, 400 }, { 200, 400 } }, false },
        { ExitGesture::tapTopBottom, { { 200, 20 }, { 200, 790 } }, true },
        { ExitGesture::tap4Corners, { { 10, 10 }, { 390, 10 }, { 10, 790 }, { 390, 790 } }, true },
        { ExitGesture::tap4Corners, { { 10, 10 }, { 390, 10 }, { 10, 790 }, { 200, 790 } }, false },
        // Sums to 0 too, but two touches share a corner and one corner is empty.
        { ExitGesture::tap4Corners, { { 10, 10 }, { 10, 10 }, { 390, 790 }, { 390, 790 } }, false },
        { ExitGesture::tap3Fingers, { { 100, 100 }, { 150, 100 }, { 200, 100 } }, true },
        { ExitGesture::tap5Fingers, { { 100, 100 }, { 150, 100 }, { 200, 100 }, { 250, 100 } }, false },
    };
    for (auto& test : cases) {
        SCOPED_TRACE(testing::PrintToString(test.touches.size()) + " touches, gesture " + std::to_string(static_cast<int>(test.gesture)));
        EXPECT_EQ(isKioskExitGesture(test.gesture, test.touches, { 400, 800 }, {}), test.recognised);
    }

    WindowEventHook::setActiveKioskExitGesture(ExitGesture::tap3Fingers);
    m_notices.clear();
    send({ { P::Began, { 100, 100 } }, { P::Began, { 150, 100 } }, { P::Began, { 200, 100 } } });
    // The exit notice has to be the last one, after whatever the touches themselves caused.
    EXPECT_EQ(m_notices.back(), "kioskExitGesture");
    // The gesture would otherwise stay active after this test, and others count on starting
    // without one.
    WindowEventHook::setActiveKioskExitGesture(std::nullopt);
}

// A mouse has one pointer: each exit gesture has a sequence of presses for its counterpart.
TEST_F(WindowEventHookTest, RecognisesTheMousesPressesThatStandForEachExitGesture)
{
    using B = Touch::Button;
    // The top and bottom points lie at half the width and the left and right ones at half the
    // height, so none of them can pass for a point of the other pair.
    constexpr platform::Point top { 200, 20 }, bottom { 200, 790 }, left { 20, 400 }, right { 380, 400 }, middle { 200, 400 };
    constexpr platform::Point topLeft { 10, 10 }, topRight { 390, 10 }, bottomLeft { 10, 790 }, bottomRight { 390, 790 };
    auto primary = [](std::vector<platform::Point> points) {
        std::vector<PointerPress> presses;
        for (auto point : points)
            presses.push_back({ point, B::Primary });
        return presses;
    };
    // Repeats one press in the middle of the window, away from the edges, so that only the button
    // and the count can decide.
    auto clicks = [](B button, int count) { return std::vector<PointerPress>(static_cast<std::size_t>(count), { { 200, 400 }, button }); };
    struct Case {
        const char* name;
        ExitGesture gesture;
        std::vector<PointerPress> presses;
        bool recognised;
    };
    // The edge gestures want four primary presses that alternate, starting on either side. The
    // corners may come in any order and the latest presses decide: top left, top left, top right,
    // bottom left, bottom right passes, as its last four cover each corner. The finger gestures
    // count middle presses, so an ordinary triple click does not leave the kiosk.
    std::vector<Case> cases {
        { "top, bottom, top, bottom", ExitGesture::tapTopBottom, primary({ top, bottom, top, bottom }), true },
        { "bottom, top, bottom, top", ExitGesture::tapTopBottom, primary({ bottom, top, bottom, top }), true },
        { "a bar at the top, then one at the bottom", ExitGesture::tapTopBottom, primary({ top, bottom }), false },
        { "twice in one band", ExitGesture::tapTopBottom, primary({ top, top, bottom, bottom }), false },
        { "the page between", ExitGesture::tapTopBottom, primary({ top, bottom, middle, bottom }), false },
        { "with the secondary button", ExitGesture::tapTopBottom,
            { { top, B::Secondary }, { bottom, B::Secondary }, { top, B::Secondary }, { bottom, B::Secondary } }, false },
        { "left, right, left, right", ExitGesture::tapLeftRight, primary({ left, right, left, right }), true },
        { "top and bottom for left and right", ExitGesture::tapLeftRight, primary({ top, bottom, top, bottom }), false },
        { "the four corners", ExitGesture::tap4Corners, primary({ bottomRight, topLeft, bottomLeft, topRight }), true },
        { "a corner twice", ExitGesture::tap4Corners, primary({ topLeft, topRight, topLeft, bottomRight }), false },
        { "a corner twice, then the last", ExitGesture::tap4Corners, primary({ topLeft, topLeft, topRight, bottomLeft, bottomRight }), true },
        { "three middle presses", ExitGesture::tap3Fingers, clicks(B::Middle, 3), true },
        { "a triple click", ExitGesture::tap3Fingers, clicks(B::Primary, 3), false },
        { "two middle presses", ExitGesture::tap3Fingers, clicks(B::Middle, 2), false },
        { "three middle presses for four", ExitGesture::tap4Fingers, clicks(B::Middle, 3), false },
        { "four middle presses", ExitGesture::tap4Fingers, clicks(B::Middle, 4), true },
        { "five middle presses", ExitGesture::tap5Fingers, clicks(B::Middle, 5), true },
    };
    for (auto& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(isKioskExitPressSequence(test.gesture, test.presses, { 400, 800 }, {}), test.recognised);
    }
}

// The presses follow each other within the interval: one that comes later starts the sequence anew.
TEST_F(WindowEventHookTest, TheMousesPressesOfAnExitGestureComeWithinTheIntervalOfEachOther)
{
    // Time is moved by hand, so a press can come exactly at the limit or just after it without any
    // waiting.
    platform::ManualClock clock;
    // The delay is counted in seconds from the previous press. Each press is sent as a begin and
    // an end, so the next one is a new press.
    auto press = [&](platform::Point location, double after) {
        clock.advance(platform::RunLoop::Duration(after));
        send({ { Touch::Phase::Began, location } }, Touch::Type::IndirectPointer);
        send({ { Touch::Phase::Ended, location } }, Touch::Type::IndirectPointer);
    };
    auto exits = [&] { return std::ranges::count(m_notices, "kioskExitGesture"); };
    constexpr platform::Point top { 200, 20 }, bottom { 200, 790 };
    press(top, 0);
    press(bottom, 0.5);
    press(top, 0.5);
    press(bottom, 0.5);
    EXPECT_EQ(exits(), 0) << "no active gesture";

    WindowEventHook::setActiveKioskExitGesture(ExitGesture::tapTopBottom);
    // Follows at once on the bottom, top, bottom from before the activation. If those still
    // counted, this press would complete a sequence, yet no exit is expected.
    press(top, 0);
    press(bottom, WindowEventHook::kExitPressInterval);
    press(top, WindowEventHook::kExitPressInterval);
    press(bottom, WindowEventHook::kExitPressInterval + 0.01);
    EXPECT_EQ(exits(), 0) << "the last press came too late";
    // A gap of exactly the interval still counts. The late bottom press is the first of the new
    // sequence, this top the second and the next bottom the third, so the top after that completes
    // it.
    press(top, WindowEventHook::kExitPressInterval);
    press(bottom, 0.2);
    EXPECT_EQ(exits(), 0) << "the late press began a sequence of its own";
    press(top, 0.2);
    EXPECT_EQ(exits(), 1);
    // Top, bottom, top, bottom are now the last four presses and would fit again; the count stays
    // at 1 because recognised presses are used up.
    press(bottom, 0.2);
    EXPECT_EQ(exits(), 1) << "a gesture's presses count once";
    WindowEventHook::setActiveKioskExitGesture(std::nullopt);
}

TEST_F(WindowEventHookTest, TheSafeAreaMovesTheEdgeBands)
{
    // At 70 points from the top the touch misses the band. With a top inset of 20 it is 50 points
    // below the usable edge and falls inside; the bottom touch is the same in both calls.
    EXPECT_FALSE(isKioskExitGesture(ExitGesture::tapTopBottom, std::vector<platform::Point> { { 200, 70 }, { 200, 790 } },
        { 400, 800 }, {}));
    EXPECT_TRUE(isKioskExitGesture(ExitGesture::tapTopBottom, std::vector<platform::Point> { { 200, 70 }, { 200, 790 } },
        { 400, 800 }, { .top = 20 }));
}

} // namespace
} // namespace vu
