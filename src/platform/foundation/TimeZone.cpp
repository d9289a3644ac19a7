#include "platform/foundation/TimeZone.h"

#include <cmath>
#include <ctime>

namespace platform {

double daylightSavingTimeOffset(Date date)
{
    tzset();
    auto seconds = static_cast<std::time_t>(std::floor(date.timeIntervalSince1970()));
    std::tm local {};
    if (!localtime_r(&seconds, &local) || local.tm_isdst <= 0)
        return 0;
    // `timezone` is the standard time's distance west of UTC; tm_gmtoff the moment's east of it.
    return static_cast<double>(local.tm_gmtoff + timezone);
}

} // namespace platform
