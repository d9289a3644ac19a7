#pragma once

#include "platform/ui/View.h"

#include <cstdint>
#include <functional>

namespace platform {

// Events a control reports to its actions, as bits.
using ControlEvents = std::uint32_t;
inline constexpr ControlEvents kControlEventTouchDown = 1 << 0;
inline constexpr ControlEvents kControlEventTouchUpInside = 1 << 6;
inline constexpr ControlEvents kControlEventTouchUpOutside = 1 << 7;
inline constexpr ControlEvents kControlEventTouchCancel = 1 << 8;
inline constexpr ControlEvents kControlEventValueChanged = 1 << 12;
inline constexpr ControlEvents kControlEventPrimaryActionTriggered = 1 << 13;
inline constexpr ControlEvents kControlEventEditingDidBegin = 1 << 16;
inline constexpr ControlEvents kControlEventEditingChanged = 1 << 17;
inline constexpr ControlEvents kControlEventEditingDidEnd = 1 << 18;
inline constexpr ControlEvents kControlEventEditingDidEndOnExit = 1 << 19;

enum class ControlState { Normal, Highlighted, Disabled, Selected };

// A view that reports user actions to handlers registered per event (the target-action pattern,
// with the sender passed to the handler).
class Control : public View {
public:
    using ActionHandler = std::function<void(Control& sender)>;

    bool isEnabled() const { return m_enabled; }
    virtual void setEnabled(bool enabled)
    {
        m_enabled = enabled;
        notifyChange(kViewChangeEnabled);
    }
    bool isSelected() const { return m_selected; }
    virtual void setSelected(bool selected)
    {
        m_selected = selected;
        notifyChange(kViewChangeSelected);
    }
    bool isHighlighted() const { return m_highlighted; }
    virtual void setHighlighted(bool highlighted)
    {
        m_highlighted = highlighted;
        notifyChange(kViewChangeSelected);
    }
    ControlState state() const;

    void addAction(ControlEvents, ActionHandler);
    void removeAllActions() { m_actions.clear(); }
    bool hasActions(ControlEvents) const;
    // Runs the handlers registered for any of the events, in the order they were added.
    void sendActions(ControlEvents);

    // What a finger does: press and lift inside (or outside) the control. Disabled controls
    // ignore touches.
    virtual void touchDown();
    virtual void touchUp(bool inside = true);
    // A whole tap; subclasses with a value (a switch) change it here.
    virtual void tap();

private:
    struct Registered {
        ControlEvents events;
        ActionHandler handler;
    };
    bool m_enabled { true };
    bool m_selected { false };
    bool m_highlighted { false };
    std::vector<Registered> m_actions;
};

} // namespace platform
