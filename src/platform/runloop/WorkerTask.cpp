/*
 * Runs a task's work at most once, on whichever thread claims it first, and its finish function on
 * the main loop. A pool worker and complete() compete through claim(); the winner runs the work
 * outside the lock, and complete(), if it lost, waits on m_done. Once the task is dispatched,
 * m_finish and m_isFinished belong to the main loop and need no lock, so the worker posts
 * runFinish() instead of calling it.
 */
#include "platform/runloop/WorkerTask.h"

#include "platform/runloop/RunLoop.h"
#include "platform/runloop/WorkerPool.h"

namespace platform {

WorkerTask::WorkerTask(Dispatched, Function work, Function finish)
    : m_work(std::move(work))
    , m_finish(std::move(finish))
{
}

std::shared_ptr<WorkerTask> WorkerTask::dispatch(Function work, Function finish, WorkerPool::AtProcessEnd atProcessEnd)
{
    auto task = std::make_shared<WorkerTask>(Dispatched(), std::move(work), std::move(finish));
    WorkerPool::shared().dispatch([task] {
        if (!task->claim())
            return;
        task->run();
        // The capture keeps the task alive until this pass, where runFinish() does nothing if
        // complete() or drop() came first.
        RunLoop::main().post([task] { task->runFinish(); });
    }, atProcessEnd);
    return task;
}

bool WorkerTask::claim()
{
    std::lock_guard lock(m_mutex);
    if (m_state != State::queued)
        return false;
    m_state = State::running;
    return true;
}

void WorkerTask::run()
{
    m_work();
    m_work = nullptr;
    {
        // Changed under the lock, so that a waiter cannot test the old state, miss the notify and
        // sleep on.
        std::lock_guard lock(m_mutex);
        if (m_state == State::running)
            m_state = State::done;
    }
    m_done.notify_all();
}

void WorkerTask::waitUntilDone(std::unique_lock<std::mutex>& lock)
{
    m_done.wait(lock, [&] { return m_state == State::done || m_state == State::cancelled; });
}

void WorkerTask::complete()
{
    assertMainThread();
    if (m_isFinished)
        return;
    if (claim()) {
        run();
    } else {
        std::unique_lock lock(m_mutex);
        waitUntilDone(lock);
    }
    runFinish();
}

void WorkerTask::runFinish()
{
    if (m_isFinished)
        return;
    // Set before the call, so that a finish function that calls complete() on its own task returns
    // at once.
    m_isFinished = true;
    auto finish = std::exchange(m_finish, nullptr);
    if (finish)
        finish();
}

std::unique_lock<std::mutex> WorkerTask::drop()
{
    assertMainThread();
    m_isFinished = true;
    m_finish = nullptr;
    std::unique_lock lock(m_mutex);
    if (m_state == State::queued) {
        m_state = State::cancelled;
        // Unclaimed, so no other thread reads it.
        m_work = nullptr;
    }
    return lock;
}

void WorkerTask::cancel() { drop(); }

bool WorkerTask::cancelAndWait()
{
    auto lock = drop();
    // The lock from drop() is still held, so the state here is cancelled, running or done, and the
    // last two mean that a thread took the work.
    if (m_state == State::cancelled)
        return false;
    waitUntilDone(lock);
    return true;
}

} // namespace platform
