/*
 * Passes each impact's style to one process-wide listener, held in a function-local static; while
 * that listener is empty, an impact does nothing.
 */
#include "platform/ui/ImpactFeedbackGenerator.h"

namespace platform {

namespace {

ImpactFeedbackGenerator::Listener& listener()
{
    static ImpactFeedbackGenerator::Listener listener;
    return listener;
}

} // namespace

void ImpactFeedbackGenerator::impactOccurred() const
{
    if (auto& tell = listener())
        tell(m_style);
}

void ImpactFeedbackGenerator::setListener(Listener newListener) { listener() = std::move(newListener); }

} // namespace platform
