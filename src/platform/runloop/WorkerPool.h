#pragma once

#include <functional>
#include <memory>

namespace platform {

// A small pool of worker threads for blocking work (file access, parsing, searches).
// Work reports back to the main loop with RunLoop::main().post().
class WorkerPool {
public:
    static WorkerPool& shared();
    // True once the shared pool has ended as the process exits (it ends before the main loop,
    // whose leftover work may still let things go): work can no longer be handed to it.
    static bool hasEnded();

    void dispatch(std::function<void()>);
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

    // Finishes the queued work, then ends the threads.
    ~WorkerPool();

private:
    WorkerPool();
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace platform
