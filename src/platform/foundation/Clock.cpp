#include "platform/foundation/Clock.h"

#include <atomic>

namespace platform {

namespace {

// Constant-initialized, so made before and destroyed after every object of static storage that
// is made at run time: a keychain among them still reads the clock as it goes at exit.
constinit SystemClock s_systemClock;

SystemClock& systemClock() { return s_systemClock; }

// Worker threads read the clock while a test installs or removes its own on the main thread.
std::atomic<Clock*> s_installedClock { nullptr };

} // namespace

Date SystemClock::now() const
{
    std::chrono::duration<double> sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
    return Date::fromTimeIntervalSince1970(sinceEpoch.count());
}

std::chrono::nanoseconds SystemClock::uptime() const
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch());
}

Clock& currentClock()
{
    if (auto* installed = s_installedClock.load(std::memory_order_acquire))
        return *installed;
    return systemClock();
}

void setCurrentClock(Clock* clock)
{
    s_installedClock.store(clock, std::memory_order_release);
}

} // namespace platform
