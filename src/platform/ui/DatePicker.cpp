/*
 * Holds the picker's mode, date, zone and duration, and derives the compact button's text and size
 * from them. Setters store a value and announce the change; the userSet methods add the enabled
 * check and the value-changed action, so a change made by code sends no action. Changes that can
 * alter the compact text also ask for a new layout.
 */
#include "platform/ui/DatePicker.h"

#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/TimeZone.h"
#include "platform/ui/Label.h"

#include <algorithm>
#include <cmath>

namespace platform {

// Every change shows on the wheels (a presenter mirrors them), whoever made it. What changes the
// compact button's text changes its width too.
void DatePicker::setDatePickerMode(Mode mode)
{
    m_mode = mode;
    setNeedsLayout();
    notifyChange(kViewChangeValue);
}

void DatePicker::setDate(Date date)
{
    m_date = date;
    setNeedsLayout();
    notifyChange(kViewChangeValue);
}

void DatePicker::setTimeZone(std::optional<std::string> identifier)
{
    m_timeZone = std::move(identifier);
    setNeedsLayout();
    notifyChange(kViewChangeValue);
}

std::string DatePicker::compactText() const
{
    using Style = DateFormatterStyle;
    auto zone = m_timeZone ? TimeZone(*m_timeZone) : TimeZone::current();
    auto locale = Locale::current();
    switch (m_mode) {
    case Mode::Date:
        return localizedString(m_date, Style::mediumStyle, Style::none, locale, zone);
    case Mode::Time:
        return localizedString(m_date, Style::none, Style::shortStyle, locale, zone);
    case Mode::DateAndTime:
        return localizedString(m_date, Style::shortStyle, Style::shortStyle, locale, zone);
    case Mode::CountDownTimer:
        return {};
    }
    return {};
}

Size DatePicker::intrinsicContentSize() const
{
    if (!isCompact())
        return { 320, 216 };
    // The text width is rounded up so that the text is not cut: 80.3 wide gives 81 + 2 * 12 = 105.
    return { std::ceil(measureText(compactText(), compactFont()).width) + 2 * kCompactHorizontalInset, kCompactHeight };
}

void DatePicker::setMinuteInterval(int interval)
{
    // Only divisors of 60 repeat evenly in every hour: 15 is kept, while 7, 0 and 45 become 1.
    m_minuteInterval = (interval >= 1 && interval <= 30 && 60 % interval == 0) ? interval : 1;
    notifyChange(kViewChangeValue);
}

void DatePicker::setCountDownDuration(double seconds)
{
    constexpr double kDay = 24 * 3600;
    double step = 60.0 * m_minuteInterval;
    // NaN and infinity count as 0, since clamping NaN would leave it NaN. The upper limit is 23
    // hours 59 minutes, 86340 seconds.
    double clamped = std::clamp(std::isfinite(seconds) ? seconds : 0.0, 0.0, kDay - 60);
    // With an interval of 15 the step is 900, so 2000 seconds gives floor(2.22) * 900 = 1800.
    // Anything below one step, zero included, becomes 900.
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
