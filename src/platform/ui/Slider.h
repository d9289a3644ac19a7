/*
 * Holds a value inside a range and keeps minimum <= value <= maximum. The setters of the value and
 * of both bounds end in setValue, which clamps and notifies. userSlide takes the same path and
 * then sends control actions, which a value set from code does not.
 */
#pragma once

#include "platform/ui/Control.h"
#include "platform/ui/Image.h"

#include <algorithm>

namespace platform {

class Slider : public Control {
public:
    float value() const { return m_value; }
    void setValue(float value, bool animated = false)
    {
        (void)animated;
        m_value = std::clamp(value, m_minimumValue, m_maximumValue);
        notifyChange(kViewChangeValue);
    }
    float minimumValue() const { return m_minimumValue; }
    void setMinimumValue(float value)
    {
        m_minimumValue = value;
        // The maximum gives way to a higher minimum, because std::clamp requires ordered bounds.
        // On the range 0 to 1, a minimum of 3 makes it 3 to 3 and moves the value to 3.
        m_maximumValue = std::max(m_maximumValue, value);
        setValue(m_value);
    }
    float maximumValue() const { return m_maximumValue; }
    void setMaximumValue(float value)
    {
        m_maximumValue = value;
        // Here the minimum gives way: a maximum of -2 on the range 0 to 1 makes it -2 to -2.
        m_minimumValue = std::min(m_minimumValue, value);
        setValue(m_value);
    }
    // Pictures at the two ends of the track.
    const std::shared_ptr<Image>& minimumValueImage() const { return m_minimumValueImage; }
    void setMinimumValueImage(std::shared_ptr<Image> image) { m_minimumValueImage = std::move(image); }
    const std::shared_ptr<Image>& maximumValueImage() const { return m_maximumValueImage; }
    void setMaximumValueImage(std::shared_ptr<Image> image) { m_maximumValueImage = std::move(image); }
    bool isContinuous() const { return m_continuous; }
    void setContinuous(bool continuous) { m_continuous = continuous; }

    // The user drags the thumb to a value and lets go.
    void userSlide(float value)
    {
        if (!isEnabled())
            return;
        // Stored before the actions go out, so their handlers read the clamped value.
        setValue(value);
        sendActions(kControlEventValueChanged);
    }

    Size intrinsicContentSize() const override { return { kNoIntrinsicMetric, 31 }; }

private:
    float m_value { 0 };
    float m_minimumValue { 0 };
    float m_maximumValue { 1 };
    bool m_continuous { true };
    std::shared_ptr<Image> m_minimumValueImage;
    std::shared_ptr<Image> m_maximumValueImage;
};

} // namespace platform
