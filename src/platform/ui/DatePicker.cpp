#include "platform/ui/DatePicker.h"

#include <algorithm>
#include <cmath>

namespace platform {

// Every change shows on the wheels (a presenter mirrors them), whoever made it.
void DatePicker::setDatePickerMode(Mode mode)
{
    m_mode = mode;
    notifyChange(kViewChangeValue);
}

void DatePicker::setDate(Date date)
{
    m_date = date;
    notifyChange(kViewChangeValue);
}

void DatePicker::setTimeZone(std::optional<std::string> identifier)
{
    m_timeZone = std::move(identifier);
    notifyChange(kViewChangeValue);
}

void DatePicker::setMinuteInterval(int interval)
{
    m_minuteInterval = (interval >= 1 && interval <= 30 && 60 % interval == 0) ? interval : 1;
    notifyChange(kViewChangeValue);
}

void DatePicker::setCountDownDuration(double seconds)
{
    constexpr double kDay = 24 * 3600;
    double step = 60.0 * m_minuteInterval;
    double clamped = std::clamp(std::isfinite(seconds) ? seconds : 0.0, 0.0, kDay - 60);
    m_countDownDuration = std::max(step, std::floor(clamped / step) * step);
    notifyChange(kViewChangeValue);
}

void DatePicker::userSetDate(Date date)
{
    if (!isEnabled())
        return;
    setDate(date);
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
