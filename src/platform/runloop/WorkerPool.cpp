#include "platform/runloop/WorkerPool.h"

#include "platform/runloop/RunLoop.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {

namespace {

    // Enough threads to overlap a few blocking calls, few enough not to compete with the
    // main loop on small machines.
    constexpr unsigned kMinimumThreadCount = 2;
    constexpr unsigned kMaximumThreadCount = 4;

    // Outlives the pool, so that what goes after it can ask.
    constinit std::atomic<bool> s_sharedPoolEnded { false };

} // namespace

struct WorkerPool::State {
    std::mutex mutex;
    std::condition_variable workArrived;
    std::condition_variable becameIdle;
    std::deque<std::function<void()>> queue;
    std::size_t runningCount { 0 };
    bool isShuttingDown { false };
    std::vector<std::thread> threads;

    void work()
    {
        std::unique_lock lock(mutex);
        while (true) {
            workArrived.wait(lock, [&] { return isShuttingDown || !queue.empty(); });
            if (queue.empty())
                return;
            auto function = std::move(queue.front());
            queue.pop_front();
            ++runningCount;
            lock.unlock();
            function();
            // The function (and what it captured) goes before the pool can report being idle.
            function = nullptr;
            lock.lock();
            --runningCount;
            if (queue.empty() && !runningCount)
                becameIdle.notify_all();
        }
    }
};

WorkerPool::WorkerPool()
    : m_state(std::make_unique<State>())
{
    auto count = std::clamp(std::thread::hardware_concurrency(), kMinimumThreadCount, kMaximumThreadCount);
    for (unsigned index = 0; index < count; ++index)
        m_state->threads.emplace_back([state = m_state.get()] { state->work(); });
}

WorkerPool::~WorkerPool()
{
    {
        std::lock_guard lock(m_state->mutex);
        m_state->isShuttingDown = true;
    }
    m_state->workArrived.notify_all();
    for (auto& thread : m_state->threads)
        thread.join();
    s_sharedPoolEnded = true;
}

bool WorkerPool::hasEnded() { return s_sharedPoolEnded; }

WorkerPool& WorkerPool::shared()
{
    // Work that is still queued when the process exits posts its result to the main loop, so
    // the loop is made first and outlives the pool.
    (void)RunLoop::main();
    static WorkerPool pool;
    return pool;
}

void WorkerPool::dispatch(std::function<void()> function)
{
    {
        std::lock_guard lock(m_state->mutex);
        m_state->queue.push_back(std::move(function));
    }
    m_state->workArrived.notify_one();
}

void WorkerPool::waitUntilIdle()
{
    std::unique_lock lock(m_state->mutex);
    m_state->becameIdle.wait(lock, [&] { return m_state->queue.empty() && !m_state->runningCount; });
}

} // namespace platform
