#pragma once

#include <functional>
#include <memory>

namespace platform {

template<typename>
class NeverDestroyed;

// A small pool of worker threads for blocking work (file access, parsing, searches).
// Work reports back to the main loop with RunLoop::main().post().
//
// The shared pool serves the whole process and is never destroyed: at the process's end
// (endProcessThreads()) it lets go of the work still queued, but for what must run before the
// process ends (a write of a person's data), finishes that and the work under way, and joins its
// threads; work handed to it after that is let go on the thread that hands it over, never run. So
// a quit waits for no read, parse or search that had not started, and long work under way asks
// isProcessQuitting() to end early.
class WorkerPool {
public:
    // What becomes of work still queued when the process ends.
    enum class AtProcessEnd { letGo, run };

    static WorkerPool& shared();

    void dispatch(std::function<void()>, AtProcessEnd = AtProcessEnd::letGo);
    // The pool has ended at the process's end: work handed over now is let go, never run.
    static bool hasEnded();
    // Frees the value on a worker: what takes long to free (an index of a million entries) leaves
    // the main loop at once. Once the pool has ended, as the process exits, it is freed here.
    template <typename T> static void letGo(T value)
    {
        if (hasEnded())
            return;
        shared().dispatch([held = std::make_shared<T>(std::move(value))] { });
    }
    // Blocks until every dispatched function has finished; for tests and shutdown.
    void waitUntilIdle();

private:
    friend class NeverDestroyed<WorkerPool>;
    WorkerPool();
    ~WorkerPool();
    // Lets go of the queued work that need not run, finishes the rest, then ends the threads.
    void end();

    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace platform
