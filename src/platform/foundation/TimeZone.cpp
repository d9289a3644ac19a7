/*
 * Answers calendar and offset questions for a zone that is held only as its identifier; the ICU
 * zone is made anew for each question. The current zone is an override shared by the process under
 * a mutex, with the host's zone behind it. The daylight-saving function asks the C library
 * instead, so an installed override does not affect it.
 */
#include "platform/foundation/TimeZone.h"

#include <unicode/gregocal.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <cmath>
#include <ctime>
#include <memory>
#include <mutex>

namespace platform {

namespace {

    std::mutex s_currentZoneLock;
    std::optional<TimeZone> s_currentZone;

    std::unique_ptr<icu::TimeZone> icuZone(const std::string& identifier)
    {
        return std::unique_ptr<icu::TimeZone>(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(identifier)));
    }

    std::string systemZoneIdentifier()
    {
        std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::detectHostTimeZone());
        icu::UnicodeString name;
        if (zone)
            zone->getID(name);
        std::string identifier;
        name.toUTF8String(identifier);
        // A host whose zone cannot be found counts as UTC, so the identifier is never empty.
        return identifier.empty() ? std::string("UTC") : identifier;
    }

} // namespace

double daylightSavingTimeOffset(Date date)
{
    // POSIX does not require localtime_r to set the global `timezone` read below, so tzset has to
    // come first. For Berlin in summer tm_gmtoff is 7200 and `timezone` is -3600, which gives
    // 3600.
    tzset();
    // Rounding down keeps moments before 1970 in their own second: -0.5 becomes -1, where a plain
    // cast would give 0.
    auto seconds = static_cast<std::time_t>(std::floor(date.timeIntervalSince1970()));
    std::tm local {};
    if (!localtime_r(&seconds, &local) || local.tm_isdst <= 0)
        return 0;
    // `timezone` is the standard time's distance west of UTC; tm_gmtoff the moment's east of it.
    return static_cast<double>(local.tm_gmtoff + timezone);
}

TimeZone::TimeZone(std::string identifier)
    : m_identifier(std::move(identifier))
{
}

TimeZone TimeZone::current()
{
    {
        // The lock covers only the copy of the override; the host's zone is looked up after it is
        // released.
        std::lock_guard lock(s_currentZoneLock);
        if (s_currentZone)
            return *s_currentZone;
    }
    return TimeZone(systemZoneIdentifier());
}

void TimeZone::setCurrent(std::optional<TimeZone> zone)
{
    std::lock_guard lock(s_currentZoneLock);
    s_currentZone = std::move(zone);
}

Date TimeZone::startOfDay(Date date) const
{
    UErrorCode status = U_ZERO_ERROR;
    // The calendar adopts the zone (an unknown identifier reads as GMT).
    icu::GregorianCalendar calendar(icuZone(m_identifier).release(), status);
    if (U_FAILURE(status))
        return date;
    calendar.setTime(date.timeIntervalSince1970() * 1000.0, status);
    calendar.set(UCAL_HOUR_OF_DAY, 0);
    calendar.set(UCAL_MINUTE, 0);
    calendar.set(UCAL_SECOND, 0);
    calendar.set(UCAL_MILLISECOND, 0);
    UDate start = calendar.getTime(status);
    if (U_FAILURE(status))
        return date;
    return Date::fromTimeIntervalSince1970(start / 1000.0);
}

double TimeZone::secondsFromGMT(Date date) const
{
    auto zone = icuZone(m_identifier);
    if (!zone)
        return 0;
    UErrorCode status = U_ZERO_ERROR;
    int32_t rawOffset = 0;
    int32_t dstOffset = 0;
    // The false says that the time passed is UTC, not local wall time. ICU counts in milliseconds,
    // here and in the offsets it returns.
    zone->getOffset(date.timeIntervalSince1970() * 1000.0, false, rawOffset, dstOffset, status);
    if (U_FAILURE(status))
        return 0;
    return (rawOffset + dstOffset) / 1000.0;
}

} // namespace platform
