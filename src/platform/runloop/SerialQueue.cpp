/*
 * Chains functions so that one runs at a time, in the order dispatched, without a thread of its
 * own. The first dispatch() to find no drain under way hands one to the worker pool; later ones
 * only add to the queue, which drain() empties with the mutex released around each call.
 */
#include "platform/runloop/SerialQueue.h"

#include "platform/runloop/WorkerPool.h"

#include <deque>
#include <mutex>

namespace platform {

struct SerialQueue::State : std::enable_shared_from_this<SerialQueue::State> {
    std::mutex mutex;
    std::deque<std::function<void()>> queue;
    bool isDraining { false };
    WorkerPool::AtProcessEnd atProcessEnd { WorkerPool::AtProcessEnd::run };

    // One worker at a time runs the queue's functions until none is left.
    void drain()
    {
        while (true) {
            std::function<void()> function;
            {
                std::lock_guard lock(mutex);
                if (queue.empty()) {
                    // Cleared under the lock that saw the queue empty; otherwise a function added
                    // in between would have no worker.
                    isDraining = false;
                    return;
                }
                function = std::move(queue.front());
                queue.pop_front();
            }
            function();
        }
    }
};

SerialQueue::SerialQueue(WorkerPool::AtProcessEnd atProcessEnd)
    : m_state(std::make_shared<State>())
{
    m_state->atProcessEnd = atProcessEnd;
}

SerialQueue::~SerialQueue() = default;

void SerialQueue::dispatch(std::function<void()> function)
{
    {
        std::lock_guard lock(m_state->mutex);
        m_state->queue.push_back(std::move(function));
        if (m_state->isDraining)
            return;
        m_state->isDraining = true;
    }
    WorkerPool::shared().dispatch([state = m_state] { state->drain(); }, m_state->atProcessEnd);
}

} // namespace platform
