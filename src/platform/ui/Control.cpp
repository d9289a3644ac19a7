/*
 * Keeps a control's registered handlers and turns touches into events for them; a tap is touchDown
 * followed by touchUp, both ending in sendActions.
 */
#include "platform/ui/Control.h"

namespace platform {

ControlState Control::state() const
{
    // The order sets the priority: a control both disabled and selected reports Disabled.
    if (!m_enabled)
        return ControlState::Disabled;
    if (m_highlighted)
        return ControlState::Highlighted;
    if (m_selected)
        return ControlState::Selected;
    return ControlState::Normal;
}

void Control::addAction(ControlEvents events, ActionHandler handler)
{
    m_actions.push_back({ events, std::move(handler) });
}

bool Control::hasActions(ControlEvents events) const
{
    return std::ranges::any_of(m_actions, [&](auto& registered) { return registered.events & events; });
}

void Control::sendActions(ControlEvents events)
{
    auto keepAlive = weak_from_this().lock();
    // Handlers may add or clear actions, or release the control, so the loop runs over a copy
    // while keepAlive holds the sender.
    auto actions = m_actions;
    for (auto& registered : actions) {
        if (registered.events & events)
            registered.handler(*this);
    }
}

void Control::touchDown()
{
    if (!m_enabled)
        return;
    setHighlighted(true);
    sendActions(kControlEventTouchDown);
}

void Control::touchUp(bool inside)
{
    if (!m_enabled)
        return;
    setHighlighted(false);
    // Both bits go out in one call, so a handler registered for both runs once.
    sendActions(inside ? kControlEventTouchUpInside | kControlEventPrimaryActionTriggered : kControlEventTouchUpOutside);
}

void Control::tap()
{
    touchDown();
    touchUp(true);
}

} // namespace platform
