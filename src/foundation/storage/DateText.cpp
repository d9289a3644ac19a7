#include "foundation/storage/DateText.h"

#include <array>
#include <ctime>
#include <fmt/format.h>

namespace vu {

namespace {

std::tm localTime(platform::Date date)
{
    auto seconds = static_cast<std::time_t>(date.timeIntervalSince1970());
    std::tm local {};
    localtime_r(&seconds, &local);
    return local;
}

int twelveHour(const std::tm& time)
{
    return time.tm_hour % 12 == 0 ? 12 : time.tm_hour % 12;
}

const char* meridiem(const std::tm& time)
{
    return time.tm_hour < 12 ? "AM" : "PM";
}

const char* monthAbbreviation(const std::tm& time)
{
    static constexpr std::array<const char*, 12> kMonths { "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug",
        "Sep", "Oct", "Nov", "Dec" };
    return kMonths[time.tm_mon];
}

} // namespace

std::string shortDateTimeText(platform::Date date)
{
    auto time = localTime(date);
    return fmt::format("{}/{}/{:02}, {}:{:02} {}", time.tm_mon + 1, time.tm_mday, time.tm_year % 100, twelveHour(time),
        time.tm_min, meridiem(time));
}

std::string mediumDateTimeText(platform::Date date)
{
    auto time = localTime(date);
    return fmt::format("{} {}, {} at {}:{:02}:{:02} {}", monthAbbreviation(time), time.tm_mday, time.tm_year + 1900,
        twelveHour(time), time.tm_min, time.tm_sec, meridiem(time));
}

std::string mediumDateShortTimeText(platform::Date date)
{
    auto time = localTime(date);
    return fmt::format("{} {}, {} at {}:{:02} {}", monthAbbreviation(time), time.tm_mday, time.tm_year + 1900,
        twelveHour(time), time.tm_min, meridiem(time));
}

} // namespace vu
