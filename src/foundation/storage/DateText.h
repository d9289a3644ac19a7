#pragma once

#include "platform/foundation/Date.h"

#include <string>

namespace vu {

// Dates as the interface shows them, in the local time zone and the English form.
// Short date and time: "5/1/24, 2:05 PM".
std::string shortDateTimeText(platform::Date);
// Medium date and time: "May 1, 2024 at 2:05:09 PM".
std::string mediumDateTimeText(platform::Date);
// Medium date and short time: "May 1, 2024 at 2:05 PM".
std::string mediumDateShortTimeText(platform::Date);

} // namespace vu
