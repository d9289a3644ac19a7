#pragma once

#include "platform/ui/Event.h"
#include "platform/ui/Geometry.h"
#include "users/UserType.h"

#include <optional>
#include <span>
#include <string_view>

namespace platform {
struct Notification;
class Window;
} // namespace platform

namespace vu {

// Sees every pointer and touch event of every window before any view does (the web views
// consume theirs), reports changes of the touches as notifications for the tabs and recognises
// the kiosk exit gesture anywhere in a window: made with fingers at once on a touch screen, or
// with the mouse's presses one after the other (see isKioskExitPressSequence). A device shake has
// no counterpart here: the window's key command Control-Command-Z stands in for it (see
// shakeKeyCommand).
namespace WindowEventHook {

inline constexpr std::string_view kTouchDownEvent = "touchDownEvent";
inline constexpr std::string_view kTouchUpEvent = "touchUpEvent";
inline constexpr std::string_view kTouchMoveEvent = "touchMoveEvent";
inline constexpr std::string_view kKioskExitGesture = "kioskExitGesture";
inline constexpr std::string_view kShakeEvent = "shakeEvent";
// A move is reported once the touches went further than this on one axis.
inline constexpr double kMoveDistance = 16;
// The width of the edge bands of the exit gestures.
inline constexpr double kEdgeBand = 60;
// The mouse's presses of an exit gesture follow each other within this many seconds.
inline constexpr double kExitPressInterval = 1.0;

// Installs the hook on every window, once per process: true the first time, false after.
bool install();
// Back to the state before install (no hook, counters cleared); for tests.
void uninstall();

// The exit gesture to watch for; the tabs of a kiosk user set and clear it.
std::optional<ExitGesture> activeKioskExitGesture();
void setActiveKioskExitGesture(std::optional<ExitGesture>);

// What the hook does with one event; install() makes every window call it.
void handleEvent(platform::Window&, const platform::Event&);
// Posts "shakeEvent" for the window: what a shake of the device would.
void shake(platform::Window&);

} // namespace WindowEventHook

// The object of the touch notifications, carried in their user info (the notification's object
// is the window).
struct TouchEventInfo {
    platform::Point location;
    int touchCount { 0 };
    bool isDirect { false };

    static std::optional<TouchEventInfo> from(const platform::Notification&);
};

// Whether the touches (their locations in a window of that size and safe area) make the gesture.
bool isKioskExitGesture(ExitGesture, std::span<const platform::Point> touches, platform::Size windowSize,
    platform::EdgeInsets safeArea);

// One press of the mouse: where, and with which button.
struct PointerPress {
    platform::Point location;
    platform::Touch::Button button { platform::Touch::Button::Primary };
};

// Whether the last of the presses (each within kExitPressInterval of the one before) make the
// gesture's counterpart for a mouse, which has one pointer where a touch screen has several
// fingers, and which a passer-by clicking the page and its bars is unlikely to make:
// - tapTopBottom, tapLeftRight: four primary presses alternating between the two edge bands;
// - tap4Corners: four primary presses, one in each corner square, in any order;
// - tap3Fingers, tap4Fingers, tap5Fingers: three, four or five presses of the middle button (a
//   touchpad's tap of three fingers), anywhere.
bool isKioskExitPressSequence(ExitGesture, std::span<const PointerPress> presses, platform::Size windowSize,
    platform::EdgeInsets safeArea);

} // namespace vu
