#pragma once

#include "platform/runloop/WorkerPool.h"

#include <functional>
#include <memory>

namespace platform {

// Work that must happen in the order it was asked for (writes and deletions of one file) run one
// function at a time on the worker pool, off the main loop. Functions still queued when the queue
// is destroyed run all the same; WorkerPool::waitUntilIdle() waits for them too. At the process's
// end they run as well (what a store handed over to be written lands), unless the queue is made to
// let them go (work whose result nothing keeps).
class SerialQueue {
public:
    explicit SerialQueue(WorkerPool::AtProcessEnd = WorkerPool::AtProcessEnd::run);
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    // Safe from any thread.
    void dispatch(std::function<void()>);

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace platform
