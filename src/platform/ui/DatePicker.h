#pragma once

#include "platform/foundation/Date.h"
#include "platform/ui/Control.h"
#include "platform/ui/Font.h"

#include <optional>
#include <string>

namespace platform {

// Picks a date and time, a time of day, or a duration (count-down), stepping minutes by an
// interval. A change by the user reports a value change. A picker of a date or a time is compact,
// as it stands in a table row: a button that shows the value and opens the calendar or the hour
// and minute wheels in a popover. A count-down shows its wheels themselves (it is the content of
// a popover of its own).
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

    bool isCompact() const { return m_mode != Mode::CountDownTimer; }
    // What the compact picker's button shows: the date, the time or both in the person's locale
    // and the picker's zone; empty for a count-down.
    std::string compactText() const;
    // The compact button's text and the room around it.
    static Font compactFont() { return Font::preferredFont(Font::TextStyle::Body); }
    static constexpr double kCompactHorizontalInset = 12;
    static constexpr double kCompactHeight = 34;

    Size intrinsicContentSize() const override;

private:
    Mode m_mode { Mode::DateAndTime };
    Date m_date { Date::now() };
    std::optional<std::string> m_timeZone;
    int m_minuteInterval { 1 };
    double m_countDownDuration { 0 };
};

} // namespace platform
