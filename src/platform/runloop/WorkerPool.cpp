#include "platform/runloop/WorkerPool.h"

#include "platform/foundation/NeverDestroyed.h"
#include "platform/runloop/ProcessThreads.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <iterator>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {

namespace {

    // Enough threads to overlap a few blocking calls, few enough not to compete with the
    // main loop on small machines.
    constexpr unsigned kMinimumThreadCount = 2;
    constexpr unsigned kMaximumThreadCount = 4;

} // namespace

struct WorkerPool::State {
    std::mutex mutex;
    std::condition_variable workArrived;
    std::condition_variable becameIdle;
    struct Work {
        std::function<void()> function;
        AtProcessEnd atProcessEnd;
    };
    std::deque<Work> queue;
    std::size_t runningCount { 0 };
    bool isShuttingDown { false };
    // Its threads have ended: what comes now has nowhere to run.
    bool hasEnded { false };
    std::vector<std::thread> threads;

    void work()
    {
        std::unique_lock lock(mutex);
        while (true) {
            workArrived.wait(lock, [&] { return isShuttingDown || !queue.empty(); });
            if (queue.empty())
                return;
            auto function = std::move(queue.front().function);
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

WorkerPool::~WorkerPool() = default;

void WorkerPool::end()
{
    // Let go here, outside the lock: what they hold may take a while to free.
    std::deque<State::Work> letGo;
    {
        std::lock_guard lock(m_state->mutex);
        m_state->isShuttingDown = true;
        auto dropped = std::ranges::stable_partition(
            m_state->queue, [](const State::Work& work) { return work.atProcessEnd == AtProcessEnd::run; });
        std::ranges::move(dropped, std::back_inserter(letGo));
        m_state->queue.erase(dropped.begin(), dropped.end());
    }
    m_state->workArrived.notify_all();
    letGo.clear();
    for (auto& thread : m_state->threads)
        thread.join();
    m_state->threads.clear();
    // Work handed over by the last work, after every thread had left, goes here.
    std::deque<State::Work> leftover;
    {
        std::lock_guard lock(m_state->mutex);
        m_state->hasEnded = true;
        leftover.swap(m_state->queue);
    }
}

WorkerPool& WorkerPool::shared()
{
    static NeverDestroyed<WorkerPool> pool;
    static std::once_flag endAdded;
    std::call_once(endAdded, [] { addProcessThreadEnd([] { pool.get().end(); }); });
    return pool.get();
}

void WorkerPool::dispatch(std::function<void()> function, AtProcessEnd atProcessEnd)
{
    {
        std::lock_guard lock(m_state->mutex);
        bool isLetGo = m_state->hasEnded || (m_state->isShuttingDown && atProcessEnd == AtProcessEnd::letGo);
        if (!isLetGo) {
            m_state->queue.push_back({ std::move(function), atProcessEnd });
            function = nullptr;
        }
    }
    // Let go here, outside the lock, once the pool has ended.
    if (function)
        return;
    m_state->workArrived.notify_one();
}

bool WorkerPool::hasEnded()
{
    auto& state = *shared().m_state;
    std::lock_guard lock(state.mutex);
    return state.hasEnded;
}

void WorkerPool::waitUntilIdle()
{
    std::unique_lock lock(m_state->mutex);
    m_state->becameIdle.wait(lock, [&] { return m_state->queue.empty() && !m_state->runningCount; });
}

} // namespace platform
