#pragma once

#include "platform/foundation/Date.h"

#include <optional>
#include <string>

namespace platform {

// How many seconds the system's time zone is ahead of its standard time at that moment:
// the daylight-saving shift while it is in force, else 0.
double daylightSavingTimeOffset(Date);

// A time zone named by its IANA identifier ("Europe/Berlin", "UTC"). Calendar days and the
// dates the interface shows are those of the current zone.
class TimeZone {
public:
    explicit TimeZone(std::string identifier);

    const std::string& identifier() const { return m_identifier; }

    // The zone installed with setCurrent, else the system's.
    static TimeZone current();
    // Installs a zone (nothing: the system's again), as a test fixes one so that days do not
    // depend on the machine that runs it.
    static void setCurrent(std::optional<TimeZone>);

    // The first instant of the calendar day (Gregorian) that holds the date, in this zone.
    Date startOfDay(Date) const;
    // How many seconds this zone's clocks are ahead of GMT at that moment, daylight saving included.
    double secondsFromGMT(Date) const;

private:
    std::string m_identifier;
};

} // namespace platform
