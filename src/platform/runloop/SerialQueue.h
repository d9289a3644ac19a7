#pragma once

#include <functional>
#include <memory>

namespace platform {

// Work that must happen in the order it was asked for (writes and deletions of one file) run one
// function at a time on the worker pool, off the main loop. Functions still queued when the queue
// is destroyed run all the same; WorkerPool::waitUntilIdle() waits for them too.
class SerialQueue {
public:
    SerialQueue();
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
