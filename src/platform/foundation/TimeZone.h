#pragma once

#include "platform/foundation/Date.h"

namespace platform {

// How many seconds the system's time zone is ahead of its standard time at that moment:
// the daylight-saving shift while it is in force, else 0.
double daylightSavingTimeOffset(Date);

} // namespace platform
