#pragma once

#include "platform/ui/Geometry.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace platform {

class View;
class Window;

// One finger, pen or pointer in contact with (or hovering over) a window during an event.
struct Touch {
    enum class Phase { Began, Moved, Stationary, Ended, Cancelled, RegionEntered, RegionMoved, RegionExited };
    // A mouse or touchpad pointer is indirect; a finger on a touch screen is direct.
    enum class Type { Direct, Indirect, Pencil, IndirectPointer };
    // Of a pointer's press: which of the mouse's buttons (a touchpad's tap of three fingers is its middle one).
    enum class Button { Primary, Middle, Secondary };

    // Stays the same from the touch's beginning to its end, so its view can be found again.
    std::uint64_t identifier { 0 };
    Phase phase { Phase::Began };
    Type type { Type::Direct };
    // In the window's coordinates.
    Point location;
    int tapCount { 1 };
    Button button { Button::Primary };

    // Down on the window: began, moved or stationary. Hover phases are neither down nor up.
    bool isDown() const { return phase == Phase::Began || phase == Phase::Moved || phase == Phase::Stationary; }
    // A phase of a touch in contact, from its beginning to its end.
    bool isContactPhase() const { return isDown() || phase == Phase::Ended || phase == Phase::Cancelled; }
    // The location in a view of the touch's window.
    Point locationInView(const View&) const;
};

// What the window system hands a window: for now, touches. A backend sends every pointer,
// touch and touchpad event through Window::sendEvent before anything else sees it.
struct Event {
    enum class Type { Touches };

    Type type { Type::Touches };
    // Seconds of the run loop's clock.
    double timestamp { 0 };
    std::vector<Touch> allTouches;

    // The number of touches down.
    int touchCount() const;
};

} // namespace platform
