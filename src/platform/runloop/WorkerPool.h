#pragma once

#include <functional>
#include <memory>

namespace platform {

// A small pool of worker threads for blocking work (file access, parsing, searches).
// Work reports back to the main loop with RunLoop::main().post().
class WorkerPool {
public:
    static WorkerPool& shared();

    void dispatch(std::function<void()>);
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
