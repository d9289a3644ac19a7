#pragma once

#include "platform/foundation/Date.h"

#include <chrono>

namespace platform {

// Where time comes from. The system clock in the app; a test installs a manual clock
// (see runloop/ManualClock.h) so that timers fire when the test advances time.
class Clock {
public:
    virtual ~Clock() = default;
    // Wall-clock time, for dates that are stored or shown.
    virtual Date now() const = 0;
    // Monotonic time since an arbitrary start, for timers and timeouts.
    virtual std::chrono::nanoseconds uptime() const = 0;
};

class SystemClock final : public Clock {
public:
    Date now() const override;
    std::chrono::nanoseconds uptime() const override;
};

// The clock in use: the system clock unless one was installed.
Clock& currentClock();
// Installs a clock (borrowed; it must outlive its installation); nullptr restores the system clock.
void setCurrentClock(Clock*);

} // namespace platform
