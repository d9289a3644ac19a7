#include "platform/runloop/ManualClock.h"

#include <algorithm>

namespace platform {

namespace {

    // Uptime starts well above zero, as a real machine's does, so that code subtracting
    // intervals from it never goes negative in tests.
    constexpr std::chrono::nanoseconds kUptimeAtStart = std::chrono::hours(1);

} // namespace

ManualClock::ManualClock(Date start)
    : m_start(start)
    , m_previous(&currentClock())
{
    setCurrentClock(this);
}

ManualClock::~ManualClock() { setCurrentClock(m_previous); }

Date ManualClock::now() const
{
    auto elapsed = std::chrono::duration<double>(std::chrono::nanoseconds(m_elapsed.load()));
    return m_start.addingTimeInterval(elapsed.count());
}

std::chrono::nanoseconds ManualClock::uptime() const
{
    return kUptimeAtStart + std::chrono::nanoseconds(m_elapsed.load());
}

void ManualClock::setElapsed(std::chrono::nanoseconds elapsed) { m_elapsed.store(elapsed.count()); }

void ManualClock::advance(RunLoop::Duration duration)
{
    auto& loop = RunLoop::main();
    auto step = std::chrono::duration_cast<std::chrono::nanoseconds>(std::max(duration, RunLoop::Duration::zero()));
    auto target = uptime() + step;
    // Work already due (posted functions, zero-delay timers) runs before time moves.
    loop.runUntilIdle();
    while (true) {
        auto fireTime = loop.nextTimerFireTime();
        if (!fireTime || *fireTime > target)
            break;
        if (*fireTime > uptime())
            setElapsed(*fireTime - kUptimeAtStart);
        loop.runUntilIdle();
    }
    setElapsed(target - kUptimeAtStart);
    loop.runUntilIdle();
}

} // namespace platform
