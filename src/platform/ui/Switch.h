/*
 * Holds an on/off state that code sets through setOn and the user flips through tap. Both notify
 * of the new value, but only tap sends control actions, so setting the state from code does not
 * call the action handlers.
 */
#pragma once

#include "platform/ui/Control.h"

namespace platform {

// An on/off control; a tap flips it and reports a value change.
class Switch : public Control {
public:
    bool isOn() const { return m_on; }
    void setOn(bool on, bool animated = false)
    {
        (void)animated;
        m_on = on;
        notifyChange(kViewChangeValue);
    }
    const std::optional<Color>& onTintColor() const { return m_onTintColor; }
    void setOnTintColor(std::optional<Color> color)
    {
        m_onTintColor = std::move(color);
        notifyChange(kViewChangeColors);
    }

    void tap() override
    {
        if (!isEnabled())
            return;
        // Flipped before anyone is told, so handlers read the new state.
        m_on = !m_on;
        notifyChange(kViewChangeValue);
        sendActions(kControlEventValueChanged);
    }

    Size intrinsicContentSize() const override { return { 51, 31 }; }

private:
    bool m_on { false };
    std::optional<Color> m_onTintColor;
};

} // namespace platform
