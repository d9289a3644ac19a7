#pragma once

#include "platform/ui/Event.h"

#include <vector>

namespace platform {

// Window systems report a touch screen one finger at a time, while gestures of several fingers
// need every finger that is down in each event. This keeps the fingers that are down and turns
// each reported touch into the event's touches: the reported one first, then the others as
// stationary. A pointer (which is never one of several) passes through alone.
class TouchSequences {
public:
    std::vector<Touch> touchesFor(const Touch&);
    bool isEmpty() const { return m_down.empty(); }

private:
    std::vector<Touch> m_down;
};

} // namespace platform
