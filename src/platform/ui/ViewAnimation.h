#pragma once

#include "platform/ui/Geometry.h"

#include <functional>

namespace platform {

class View;

// Moves a view to a new frame and alpha over a duration, eased in and out, a step at each frame
// its window draws (the presenter's frame clock) or, where nothing draws the window, 60 times a
// second on the run loop. Time is the run loop's clock, so a test's ManualClock drives it. The
// view ends at the targets whatever happens (a view that leaves its window jumps there), and
// the completion runs after the last step. A duration of 0 or less ends at once.
void animateView(View&, double duration, Rect frame, double alpha, std::function<void()> completion = {});

} // namespace platform
