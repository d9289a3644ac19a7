#include "platform/ui/DatePicker.h"

#include <algorithm>
#include <cmath>

namespace platform {

void DatePicker::setCountDownDuration(double seconds)
{
    constexpr double kDay = 24 * 3600;
    double step = 60.0 * m_minuteInterval;
    double clamped = std::clamp(std::isfinite(seconds) ? seconds : 0.0, 0.0, kDay - 60);
    m_countDownDuration = std::max(step, std::floor(clamped / step) * step);
}

void DatePicker::userSetDate(Date date)
{
    if (!isEnabled())
        return;
    m_date = date;
    sendActions(kControlEventValueChanged);
}

void DatePicker::userSetCountDownDuration(double seconds)
{
    if (!isEnabled())
        return;
    setCountDownDuration(seconds);
    sendActions(kControlEventValueChanged);
}

} // namespace platform
