#pragma once

#include "platform/runloop/WorkerPool.h"

#include <future>

namespace vu::test {

// Keeps every thread of the worker pool waiting until release() (or the end of its scope), so
// that work dispatched meanwhile waits behind it: a test sees what the main loop does before any
// worker has started. Release it before waiting for the pool (settle()).
class BusyWorkers {
public:
    BusyWorkers()
    {
        // More than the pool has threads.
        for (int task = 0; task < 16; ++task)
            platform::WorkerPool::shared().dispatch([released = m_released] { released.wait(); });
    }
    ~BusyWorkers() { release(); }
    BusyWorkers(const BusyWorkers&) = delete;
    BusyWorkers& operator=(const BusyWorkers&) = delete;

    void release()
    {
        if (!m_isReleased)
            m_release.set_value();
        m_isReleased = true;
    }

private:
    std::promise<void> m_release;
    std::shared_future<void> m_released { m_release.get_future().share() };
    bool m_isReleased { false };
};

} // namespace vu::test
