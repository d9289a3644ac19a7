/*
 * Turns the raw events of the windows into notifications about touches and the kiosk exit gesture.
 * handleEvent drops events without a contact, reports changes in the touches, then runs two
 * detectors: one judges the touches of a single event, the other a run of mouse presses collected
 * over several events. Both look for the gesture set through setActiveKioskExitGesture and do
 * nothing while none is set. The state is one object for the process, shared by the windows, and
 * uninstall resets it whole. The geometry lives in pure functions that take locations, window size
 * and safe area.
 */
#include "ui/shell/WindowEventHook.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/runloop/RunLoop.h"
#include "platform/ui/Event.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace vu {

namespace {

// The most presses an exit gesture of the mouse takes.
constexpr std::size_t kMostExitPresses = 5;

struct WindowEventHookState {
    bool isInstalled { false };
    // Touches that were down at the last handled event; a different number now means a finger or
    // button went down or up.
    int lastTouchCount { 0 };
    std::optional<platform::Point> lastTouchLocation;
    std::optional<ExitGesture> activeExitGesture;
    // The mouse's presses that followed each other closely enough, the last ones only.
    std::vector<PointerPress> presses;
    // Uptime of the newest press; only meaningful while presses is not empty.
    std::chrono::nanoseconds lastPressTime {};
};

WindowEventHookState& hookState()
{
    static WindowEventHookState state;
    return state;
}

// The keys and value types here are the ones TouchEventInfo::from reads back, so change both
// together.
void postTouch(std::string_view name, platform::Window& window, platform::Point location, int count, bool isDirect)
{
    platform::NotificationCenter::defaultCenter().post(name, &window,
        { { "x", location.x }, { "y", location.y }, { "touchCount", count }, { "isDirect", isDirect } });
}

void reportTouches(platform::Window& window, const std::vector<platform::Touch>& touches)
{
    auto& state = hookState();
    int down = static_cast<int>(std::ranges::count_if(touches, &platform::Touch::isDown));
    // The first touch stands for the whole event in location and kind. The list has one here,
    // because handleEvent returns early for an empty list.
    auto& sample = touches.front();
    auto location = sample.location;
    bool isDirect = sample.type == platform::Touch::Type::Direct;
    if (down != state.lastTouchCount) {
        postTouch(down > state.lastTouchCount ? WindowEventHook::kTouchDownEvent : WindowEventHook::kTouchUpEvent,
            window, location, down, isDirect);
        // Only a change that leaves a single touch sets the starting point for moves, also when a
        // second finger lifts. With more touches down the earlier point stays.
        if (down == 1)
            state.lastTouchLocation = location;
    } else if (down > 0 && state.lastTouchLocation
        && (std::abs(location.x - state.lastTouchLocation->x) > WindowEventHook::kMoveDistance
            || std::abs(location.y - state.lastTouchLocation->y) > WindowEventHook::kMoveDistance)) {
        // The distance counts from the last reported point, not from the previous event, so slow
        // drags add up. From x 100, a touch at 116 reports nothing (16 is not more than 16), one
        // at 117 does, and 117 becomes the new starting point.
        postTouch(WindowEventHook::kTouchMoveEvent, window, location, down, isDirect);
        state.lastTouchLocation = location;
    }
    state.lastTouchCount = down;
}

// After the current event has reached the views.
void postKioskExitGesture(platform::Window& window)
{
    // The window may be gone by the time the loop runs the task, so it is held weakly and the
    // notification is then dropped.
    std::weak_ptr<platform::View> weakWindow = window.sharedView();
    platform::RunLoop::main().post([weakWindow] {
        if (auto window = weakWindow.lock())
            platform::NotificationCenter::defaultCenter().post(WindowEventHook::kKioskExitGesture, window.get());
    });
}

void detectKioskExitGesture(platform::Window& window, const std::vector<platform::Touch>& touches)
{
    auto gesture = hookState().activeExitGesture;
    // Each finger gesture needs at least two touches, so single touches skip the geometry.
    if (!gesture || touches.size() < 2)
        return;
    std::vector<platform::Point> locations;
    for (auto& touch : touches)
        locations.push_back(touch.location);
    if (isKioskExitGesture(*gesture, locations, window.bounds().size, window.safeAreaInsets()))
        postKioskExitGesture(window);
}

// A mouse makes the gesture with presses one after the other, timed on the run loop's clock.
void detectKioskExitPresses(platform::Window& window, const std::vector<platform::Touch>& touches)
{
    auto& state = hookState();
    if (!state.activeExitGesture)
        return;
    for (auto& touch : touches) {
        if (touch.type != platform::Touch::Type::IndirectPointer || touch.phase != platform::Touch::Phase::Began)
            continue;
        auto now = platform::currentClock().uptime();
        auto interval = std::chrono::duration_cast<std::chrono::nanoseconds>(
            std::chrono::duration<double>(WindowEventHook::kExitPressInterval));
        // The limit applies between neighbouring presses, not to the whole run: presses at 0, 0.9
        // and 1.8 seconds stay together, while one at 3.0 comes 1.2 seconds after the last and
        // starts a new run.
        if (state.presses.empty() || now - state.lastPressTime > interval)
            state.presses.clear();
        state.lastPressTime = now;
        state.presses.push_back({ touch.location, touch.button });
        // Dropping the oldest press keeps the list bounded and loses nothing, since the check
        // looks at no more than the last five.
        if (state.presses.size() > kMostExitPresses)
            state.presses.erase(state.presses.begin());
        if (!isKioskExitPressSequence(*state.activeExitGesture, state.presses, window.bounds().size, window.safeAreaInsets()))
            continue;
        // A recognised run is used up. Otherwise a fourth middle press after three would complete
        // the three-press gesture again.
        state.presses.clear();
        postKioskExitGesture(window);
    }
}

// -1 in the near band, 1 in the far band, 10 in between, so a touch outside the bands never makes
// a sum of 0. The near band is tested first.
int horizontalEdgeClass(platform::Point point, platform::Size windowSize, platform::EdgeInsets safeArea)
{
    // With a width of 1000 and no insets, x 59 gives -1, 60 to 940 give 10 and 941 gives 1. In a
    // window narrower than both bands together, a point in the overlap counts as near.
    if (point.x < safeArea.left + WindowEventHook::kEdgeBand)
        return -1;
    return point.x > windowSize.width - safeArea.right - WindowEventHook::kEdgeBand ? 1 : 10;
}

int verticalEdgeClass(platform::Point point, platform::Size windowSize, platform::EdgeInsets safeArea)
{
    if (point.y < safeArea.top + WindowEventHook::kEdgeBand)
        return -1;
    return point.y > windowSize.height - safeArea.bottom - WindowEventHook::kEdgeBand ? 1 : 10;
}

} // namespace

bool WindowEventHook::install()
{
    auto& state = hookState();
    if (state.isInstalled)
        return false;
    state.isInstalled = true;
    platform::Window::setEventHook(handleEvent);
    return true;
}

void WindowEventHook::uninstall()
{
    // The hook is removed before the state is replaced, which also clears the active gesture and
    // the collected presses and lets install() succeed again.
    platform::Window::setEventHook({});
    hookState() = {};
}

std::optional<ExitGesture> WindowEventHook::activeKioskExitGesture()
{
    return hookState().activeExitGesture;
}

void WindowEventHook::setActiveKioskExitGesture(std::optional<ExitGesture> gesture)
{
    hookState().activeExitGesture = gesture;
}

void WindowEventHook::handleEvent(platform::Window& window, const platform::Event& event)
{
    auto& touches = event.allTouches;
    // This is also true for an empty list, which the code below relies on.
    if (std::ranges::none_of(touches, &platform::Touch::isContactPhase))
        return;
    reportTouches(window, touches);
    detectKioskExitGesture(window, touches);
    detectKioskExitPresses(window, touches);
}

void WindowEventHook::shake(platform::Window& window)
{
    platform::NotificationCenter::defaultCenter().post(kShakeEvent, &window);
}

std::optional<TouchEventInfo> TouchEventInfo::from(const platform::Notification& notification)
{
    auto& info = notification.userInfo;
    auto* count = platform::find(info, "touchCount");
    // The touch count decides whether this is a touch notification at all; a missing coordinate or
    // flag does not reject it but is read from an empty Value.
    if (!count || !count->isInteger())
        return std::nullopt;
    auto value = [&](std::string_view key) {
        auto* entry = platform::find(info, key);
        return entry ? *entry : platform::Value();
    };
    return TouchEventInfo { { value("x").realValue(), value("y").realValue() }, static_cast<int>(count->integerValue()),
        value("isDirect").boolValue() };
}

bool isKioskExitGesture(ExitGesture gesture, std::span<const platform::Point> touches, platform::Size windowSize,
    platform::EdgeInsets safeArea)
{
    auto horizontalClass = [&](platform::Point point) { return horizontalEdgeClass(point, windowSize, safeArea); };
    auto verticalClass = [&](platform::Point point) { return verticalEdgeClass(point, windowSize, safeArea); };
    auto count = touches.size();
    switch (gesture) {
    case ExitGesture::tapTopBottom:
        // Opposite bands give -1 + 1 = 0. The same band twice gives -2 or 2, and a touch in
        // between gives 9, 11 or 20.
        return count == 2 && verticalClass(touches[0]) + verticalClass(touches[1]) == 0;
    case ExitGesture::tapLeftRight:
        return count == 2 && horizontalClass(touches[0]) + horizontalClass(touches[1]) == 0;
    case ExitGesture::tap4Corners: {
        // One touch in each corner square: a sum alone would take two touches in opposite
        // corners twice.
        if (count != 4)
            return false;
        bool corners[2][2] = {};
        for (auto point : touches) {
            int horizontal = horizontalClass(point);
            int vertical = verticalClass(point);
            if (horizontal == 10 || vertical == 10)
                return false;
            // Indexed by right and bottom: -1 becomes 0 and 1 becomes 1. Two touches in one corner
            // set the same entry, so another corner stays unset and the result is false.
            corners[horizontal > 0][vertical > 0] = true;
        }
        return corners[0][0] && corners[0][1] && corners[1][0] && corners[1][1];
    }
    case ExitGesture::tap3Fingers:
        return count == 3;
    case ExitGesture::tap4Fingers:
        return count == 4;
    case ExitGesture::tap5Fingers:
        return count == 5;
    }
    // Reached only for a value that is none of the enumerators.
    return false;
}

bool isKioskExitPressSequence(ExitGesture gesture, std::span<const PointerPress> presses, platform::Size windowSize,
    platform::EdgeInsets safeArea)
{
    using Button = platform::Touch::Button;
    // The last `count` presses, all of the button; nothing when there are fewer.
    auto last = [&](std::size_t count, Button button) -> std::optional<std::span<const PointerPress>> {
        if (presses.size() < count)
            return std::nullopt;
        // Older presses do not matter, but a different button among these last ones fails the
        // gesture.
        auto tail = presses.last(count);
        if (!std::ranges::all_of(tail, [&](auto& press) { return press.button == button; }))
            return std::nullopt;
        return tail;
    };
    // Each press in one of the two bands, and every other press in the other one.
    auto alternates = [&](auto edgeClass) {
        auto tail = last(4, Button::Primary);
        if (!tail)
            return false;
        // No band is 0, so the first press passes this comparison. Bands -1, 1, -1, 1 pass, as
        // does the reverse; -1, 1, 1, -1 stops at the third press.
        int previous = 0;
        for (auto& press : *tail) {
            int band = edgeClass(press.location, windowSize, safeArea);
            if (band == 10 || band == previous)
                return false;
            previous = band;
        }
        return true;
    };
    switch (gesture) {
    case ExitGesture::tapTopBottom:
        return alternates(verticalEdgeClass);
    case ExitGesture::tapLeftRight:
        return alternates(horizontalEdgeClass);
    case ExitGesture::tap4Corners: {
        auto tail = last(4, Button::Primary);
        if (!tail)
            return false;
        bool corners[2][2] = {};
        for (auto& press : *tail) {
            int horizontal = horizontalEdgeClass(press.location, windowSize, safeArea);
            int vertical = verticalEdgeClass(press.location, windowSize, safeArea);
            // A repeated corner fails at once, so four presses that get through the loop must have
            // filled all four corners, and no final check is needed.
            if (horizontal == 10 || vertical == 10 || corners[horizontal > 0][vertical > 0])
                return false;
            corners[horizontal > 0][vertical > 0] = true;
        }
        return true;
    }
    case ExitGesture::tap3Fingers:
        // Only the button and the number count here; the locations are not looked at.
        return last(3, Button::Middle).has_value();
    case ExitGesture::tap4Fingers:
        return last(4, Button::Middle).has_value();
    case ExitGesture::tap5Fingers:
        return last(5, Button::Middle).has_value();
    }
    return false;
}

} // namespace vu
