#pragma once

#include "platform/ui/Geometry.h"
#include "users/UserType.h"

#include <optional>
#include <span>
#include <string_view>

namespace platform {
struct Event;
struct Notification;
class Window;
} // namespace platform

namespace vu {

// Sees every pointer and touch event of every window before any view does (the web views
// consume theirs), reports changes of the touches as notifications for the tabs and recognises
// the kiosk exit gesture anywhere in a window. A device shake has no counterpart here: the
// window's key command Control-Command-Z stands in for it (see shakeKeyCommand).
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

} // namespace vu
