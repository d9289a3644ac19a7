#pragma once

#include "platform/foundation/Date.h"
#include "platform/ui/Control.h"

#include <optional>
#include <string>

namespace platform {

// Picks a date and time, a time of day, or a duration (count-down), stepping minutes by an
// interval. A change by the user reports a value change.
class DatePicker : public Control {
public:
    enum class Mode { Time, Date, DateAndTime, CountDownTimer };

    Mode datePickerMode() const { return m_mode; }
    void setDatePickerMode(Mode);
    const Date& date() const { return m_date; }
    void setDate(Date);
    // The zone the wheels show the date in; nothing for the system's.
    const std::optional<std::string>& timeZone() const { return m_timeZone; }
    void setTimeZone(std::optional<std::string> identifier);
    // Minutes per step, a divisor of 60 from 1 to 30; other values count as 1.
    int minuteInterval() const { return m_minuteInterval; }
    void setMinuteInterval(int interval);
    // The duration of the count-down wheels in seconds, whole minutes from 1 minute to just
    // under 24 hours, rounded down to the minute interval.
    double countDownDuration() const { return m_countDownDuration; }
    void setCountDownDuration(double seconds);

    // What a person does: turns the wheels to a date or (count-down) a duration.
    void userSetDate(Date);
    void userSetCountDownDuration(double seconds);

    Size intrinsicContentSize() const override { return { 320, 216 }; }

private:
    Mode m_mode { Mode::DateAndTime };
    Date m_date { Date::now() };
    std::optional<std::string> m_timeZone;
    int m_minuteInterval { 1 };
    double m_countDownDuration { 0 };
};

} // namespace platform
