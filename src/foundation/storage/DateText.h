#pragma once

#include "platform/foundation/Date.h"
#include "platform/foundation/Locale.h"

#include <string>

namespace vu {

// Dates as the interface shows them: in the local time zone, in the formats of the locale.
// Short date and time ("5/1/24, 2:05 PM" in English), as log lines carry them.
std::string shortDateTimeText(platform::Date, const platform::Locale& = platform::Locale::current());
// Medium date and time ("May 1, 2024, 2:05:09 PM" in English), as backups are listed.
std::string mediumDateTimeText(platform::Date, const platform::Locale& = platform::Locale::current());
// Medium date and short time ("May 1, 2024, 2:05 PM" in English).
std::string mediumDateShortTimeText(platform::Date, const platform::Locale& = platform::Locale::current());

} // namespace vu
