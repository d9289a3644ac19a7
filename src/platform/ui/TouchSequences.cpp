/*
 * Builds each event's touches from the fingers held so far.
 */
#include "platform/ui/TouchSequences.h"

#include <algorithm>

namespace platform {

std::vector<Touch> TouchSequences::touchesFor(const Touch& touch)
{
    if (touch.type != Touch::Type::Direct)
        return { touch };
    // The finger's old entry goes first, so a move is not listed twice and a lifted finger drops
    // out.
    std::erase_if(m_down, [&](const Touch& held) { return held.identifier == touch.identifier; });
    std::vector<Touch> touches { touch };
    for (auto held : m_down) {
        held.phase = Touch::Phase::Stationary;
        touches.push_back(held);
    }
    if (touch.isDown())
        m_down.push_back(touch);
    return touches;
}

} // namespace platform
