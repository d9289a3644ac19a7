#pragma once

#include "platform/foundation/Clock.h"
#include "platform/runloop/RunLoop.h"

#include <atomic>
#include <chrono>

namespace platform {

// A clock that moves only when told to, for tests: "saved 2.0 s after the first change" is
// checked by advancing it, never by sleeping. Constructing one installs it as the current
// clock; destroying it puts back the clock that was current before.
class ManualClock final : public Clock {
public:
    // 2024-01-01 00:00:00 UTC: a fixed start keeps dates in tests reproducible.
    static constexpr Date kDefaultStart = Date::fromTimeIntervalSince1970(1704067200.0);

    explicit ManualClock(Date start = kDefaultStart);
    ~ManualClock() override;
    ManualClock(const ManualClock&) = delete;
    ManualClock& operator=(const ManualClock&) = delete;

    Date now() const override;
    std::chrono::nanoseconds uptime() const override;

    // Moves time forward by the given amount, stopping at each timer of RunLoop::main() that
    // falls due on the way so that each fires at its own time (a repeating timer as often as
    // its interval fits), then runs the posted work until the loop is idle. Runs on the
    // main loop's thread.
    void advance(RunLoop::Duration);

private:
    void setElapsed(std::chrono::nanoseconds);

    Date m_start;
    Clock* m_previous;
    std::atomic<std::chrono::nanoseconds::rep> m_elapsed { 0 };
};

} // namespace platform
