#pragma once

#include "platform/foundation/backend/GLibPointers.h"

#include <gio/gio.h>

#include <functional>
#include <thread>

namespace platform {

// A thread of its own that runs a GLib context of its own, for the asynchronous calls of an outside
// service (the keyring, the fingerprint reader). GLib answers a call on the context that started it,
// and cancelling a call runs the library's own handlers of the cancel (the keyring's prompt is
// dismissed) on the thread that cancels: so everything of a call, its start, its answers and its
// cancel, runs on this thread, handed to it with invoke() or cancel(). The context is the thread's
// default while it runs.
class GLibContextThread {
public:
    // `atLoopEnd` runs on the thread once its loop has quit, before the thread ends.
    explicit GLibContextThread(std::function<void()> atLoopEnd = {});
    // Stops the thread.
    ~GLibContextThread();
    GLibContextThread(const GLibContextThread&) = delete;
    GLibContextThread& operator=(const GLibContextThread&) = delete;

    // Runs `function` on the thread, from its loop: always later, also when asked on the thread
    // itself. Safe from any thread. What comes once the loop has quit never runs.
    void invoke(std::function<void()>);
    // Cancels `cancellable` on the thread.
    void cancel(GCancellable*);
    // On the thread: its loop ends once the function that asked returns.
    void quit();
    // Waits until the thread has ended, its loop quit from the thread itself.
    void join();
    // Runs `last` on the thread, quits its loop there and waits until the thread has ended; nothing
    // when it has ended already. Not on the thread itself.
    void stop(std::function<void()> last = {});

    GMainContext* context() const { return g_main_loop_get_context(m_loop.get()); }

private:
    void run();

    // Made before the thread, so that the owner can always reach it.
    GMainLoopPtr m_loop { makeLoopWithOwnContext() };
    std::function<void()> m_atLoopEnd;
    std::thread m_thread;
};

// Cancels `cancellable` from an idle of `context`, on the thread that runs it.
void cancelOnContext(GMainContext*, GCancellable*);

} // namespace platform
