/*
 * Turns dates into ISO 8601 text and back, counting days and seconds in integers and leaving the
 * calendar to std::chrono. Writing drops the fraction of a second and clamps the date to the years
 * the text can hold. Reading moves one position through the text with two small helpers and gives
 * nothing as soon as a part does not fit. Writing counts from 1970, while reading ends in seconds
 * since 2001.
 */
#include "platform/foundation/Date.h"

#include "platform/foundation/Clock.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <fmt/format.h>

namespace platform {

namespace {

constexpr std::int64_t kSecondsPerDay = 86400;

constexpr std::int64_t daysSince1970(std::chrono::year_month_day date)
{
    return std::chrono::sys_days(date).time_since_epoch().count();
}

// The text form has four-digit years: earlier and later dates are written as the first or
// last second that has one, rather than as text that no reader accepts.
constexpr std::int64_t kFirstWrittenSecond
    = daysSince1970(std::chrono::year(0) / std::chrono::January / 1) * kSecondsPerDay;
// Midnight after the last day, less one second: 9999-12-31T23:59:59.
constexpr std::int64_t kLastWrittenSecond
    = (daysSince1970(std::chrono::year(9999) / std::chrono::December / 31) + 1) * kSecondsPerDay - 1;

// Reads exactly `count` decimal digits at `position`, moving past them.
std::optional<int> readDigits(std::string_view text, std::size_t& position, std::size_t count)
{
    if (position + count > text.size())
        return std::nullopt;
    int value = 0;
    for (std::size_t index = position; index < position + count; ++index) {
        if (text[index] < '0' || text[index] > '9')
            return std::nullopt;
        value = value * 10 + (text[index] - '0');
    }
    // The position moves only once all the digits were read, so a failed read leaves it where it
    // was.
    position += count;
    return value;
}

bool readCharacter(std::string_view text, std::size_t& position, char expected)
{
    if (position >= text.size() || text[position] != expected)
        return false;
    ++position;
    return true;
}

} // namespace

Date Date::now()
{
    return currentClock().now();
}

std::string Date::iso8601String() const
{
    double seconds = timeIntervalSince1970();
    std::int64_t wholeSeconds = 0;
    // NaN compares false with both limits and has no integer value, so it is caught first and
    // written as 2001-01-01T00:00:00Z.
    if (std::isnan(seconds))
        wholeSeconds = static_cast<std::int64_t>(kTimeIntervalBetween1970AndReferenceDate);
    else if (seconds <= static_cast<double>(kFirstWrittenSecond))
        wholeSeconds = kFirstWrittenSecond;
    else if (seconds >= static_cast<double>(kLastWrittenSecond))
        wholeSeconds = kLastWrittenSecond;
    else
        wholeSeconds = static_cast<std::int64_t>(std::floor(seconds));

    std::int64_t days = wholeSeconds / kSecondsPerDay;
    std::int64_t secondOfDay = wholeSeconds % kSecondsPerDay;
    // Division truncates toward zero, so times before 1970 can leave a negative remainder. For -1,
    // day 0 and second -1 become day -1 and second 86399, which is 1969-12-31T23:59:59.
    if (secondOfDay < 0) {
        secondOfDay += kSecondsPerDay;
        --days;
    }
    std::chrono::year_month_day date { std::chrono::sys_days(std::chrono::days(days)) };
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", static_cast<int>(date.year()),
        static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), secondOfDay / 3600,
        secondOfDay / 60 % 60, secondOfDay % 60);
}

// The form is strict: a lower-case "t" or "z", a space between date and time, or a missing zone
// gives nothing.
std::optional<Date> Date::fromISO8601(std::string_view text)
{
    // "YYYY-MM-DDTHH:MM:SS", optional fraction of a second, then "Z" or an offset "+HH:MM".
    std::size_t position = 0;
    auto year = readDigits(text, position, 4);
    if (!year || !readCharacter(text, position, '-'))
        return std::nullopt;
    auto month = readDigits(text, position, 2);
    if (!month || !readCharacter(text, position, '-'))
        return std::nullopt;
    auto day = readDigits(text, position, 2);
    if (!day || !readCharacter(text, position, 'T'))
        return std::nullopt;
    auto hour = readDigits(text, position, 2);
    if (!hour || !readCharacter(text, position, ':'))
        return std::nullopt;
    auto minute = readDigits(text, position, 2);
    if (!minute || !readCharacter(text, position, ':'))
        return std::nullopt;
    auto second = readDigits(text, position, 2);
    if (!second)
        return std::nullopt;

    // The fraction is read as one number, so that the digits a writer gave for a double give
    // that double back.
    double fraction = 0;
    if (position < text.size() && text[position] == '.') {
        std::size_t start = position++;
        while (position < text.size() && text[position] >= '0' && text[position] <= '9')
            ++position;
        // A point needs at least one digit after it, so "12:00:00.Z" is refused.
        if (position == start + 1)
            return std::nullopt;
        // The point is part of the copied text: ".25" is parsed as "0.25". std::from_chars ignores
        // the locale, so a decimal comma in the user's settings changes nothing.
        std::string digits = "0" + std::string(text.substr(start, position - start));
        std::from_chars(digits.data(), digits.data() + digits.size(), fraction);
    }

    int offsetSeconds = 0;
    if (!readCharacter(text, position, 'Z')) {
        if (position >= text.size() || (text[position] != '+' && text[position] != '-'))
            return std::nullopt;
        int sign = text[position] == '-' ? -1 : 1;
        ++position;
        auto offsetHours = readDigits(text, position, 2);
        if (!offsetHours || !readCharacter(text, position, ':'))
            return std::nullopt;
        auto offsetMinutes = readDigits(text, position, 2);
        if (!offsetMinutes || *offsetHours > 23 || *offsetMinutes > 59)
            return std::nullopt;
        // Positive east of UTC and subtracted below: "+02:00" gives 7200, so 12:00 there becomes
        // 10:00 UTC.
        offsetSeconds = sign * (*offsetHours * 3600 + *offsetMinutes * 60);
    }
    // Text left over after the zone makes the whole date invalid.
    if (position != text.size())
        return std::nullopt;

    std::chrono::year_month_day date { std::chrono::year(*year), std::chrono::month(static_cast<unsigned>(*month)),
        std::chrono::day(static_cast<unsigned>(*day)) };
    // ok() refuses dates the calendar lacks, such as February 30 or month 13. The digits carry no
    // sign, so only upper limits need a check; a leap second written as 60 is refused.
    if (!date.ok() || *hour > 23 || *minute > 59 || *second > 59)
        return std::nullopt;

    // Whole seconds since 2001 are exact in a double, so adding the fraction last loses nothing.
    std::int64_t wholeSeconds = daysSince1970(date) * kSecondsPerDay + *hour * 3600 + *minute * 60 + *second
        - offsetSeconds - static_cast<std::int64_t>(kTimeIntervalBetween1970AndReferenceDate);
    // The fraction counts forward before 2001 too: 2000-12-31T23:59:59.25 is -1 + 0.25, or -0.75.
    return fromTimeIntervalSinceReferenceDate(static_cast<double>(wholeSeconds) + fraction);
}

} // namespace platform
