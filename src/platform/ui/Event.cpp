/*
 * Converts touch locations from window to view coordinates and counts the touches that are down.
 */
#include "platform/ui/Event.h"

#include "platform/ui/Window.h"

#include <algorithm>

namespace platform {

Point Touch::locationInView(const View& view) const
{
    // A view outside any window gets the window location unconverted.
    auto* window = view.window();
    return window ? window->convertPoint(location, &view) : location;
}

int Event::touchCount() const
{
    // With one touch began, one stationary and one ended, the count is 2.
    return static_cast<int>(std::ranges::count_if(allTouches, [](auto& touch) { return touch.isDown(); }));
}

} // namespace platform
