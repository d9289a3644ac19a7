#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/runloop/WorkerPool.h"

namespace platform {

// Work handed to the worker pool whose result the main loop may come to need before a worker got
// to it. Whoever comes first runs it: complete() runs it on the main loop while it is still
// queued, so that the main loop never waits behind the pool's other work (which may block for
// long), and waits only for a worker that has started it. `finish` then runs once, on the main
// loop: in a pass posted by the worker that ran the work, or within complete().
class WorkerTask : public std::enable_shared_from_this<WorkerTask> {
public:
    using Function = std::function<void()>;

    // `work` runs on a worker or in complete(), and may touch nothing the main loop changes
    // meanwhile; what it captured is let go on the thread that ran it. A write of a person's data
    // that nobody completed before the process ends is to `run` then; a read or an index is let go.
    static std::shared_ptr<WorkerTask> dispatch(Function work, Function finish, WorkerPool::AtProcessEnd);

    // On the main loop: the work done (here, while it was queued) and `finish` run, before this
    // returns. Nothing when `finish` ran already or the task was cancelled.
    void complete();
    // On the main loop: `finish` never runs, and queued work never runs either; work a worker has
    // started runs to its end alone (its result is dropped).
    void cancel();
    // As cancel(), and returns once work a worker has started has ended: for work whose effect
    // must not come after what the main loop does next (a file written). True when the work ran.
    bool cancelAndWait();
    // Whether `finish` ran or the task was cancelled.
    bool isFinished() const { return m_isFinished; }

    // Made by dispatch() only.
    class Dispatched {
        friend class WorkerTask;
        Dispatched() = default;
    };
    WorkerTask(Dispatched, Function work, Function finish);

private:
    enum class State { queued, running, done, cancelled };

    // Takes the queued work for this thread; false when another took it, or it was cancelled.
    bool claim();
    void run();
    void waitUntilDone(std::unique_lock<std::mutex>&);
    void runFinish();
    // The cancel: held, the lock keeps a worker from claiming the work or ending it meanwhile.
    std::unique_lock<std::mutex> drop();

    std::mutex m_mutex;
    std::condition_variable m_done;
    State m_state { State::queued };
    // Read and cleared only by the thread that claimed the task.
    Function m_work;
    // Main loop only.
    Function m_finish;
    bool m_isFinished { false };
};

} // namespace platform
