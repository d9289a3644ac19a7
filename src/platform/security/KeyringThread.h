#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <memory>

typedef struct _GCancellable GCancellable;

namespace platform {

// The keyring's calls, one at a time in the order given, on a thread of their own that runs a GLib
// context of its own. A call is asynchronous there: it starts, and replies once the keyring has
// answered. Its cancellation (its time bound, the process's quit, the thread's end) ends it at once,
// whether or not the keyring's own call ends with it (libsecret waits for a prompt to complete even
// once it has dismissed it): a reply after that is not heard. A call is cancelled on the thread that
// runs it, never from another: libsecret dismisses a prompt from the thread that cancels it. The news
// that a call started (its time bound runs from there) and each reply come back to the main loop
// through the inbox. Stopping is a quit and a join: nothing comes back, and nothing is posted, once
// the thread has stopped.
class KeyringThread {
public:
    // What the main loop does with a call's answer.
    using Completion = std::function<void()>;
    // Called on the keyring's thread, once, when the call is done.
    using Reply = std::move_only_function<void(Completion)>;
    // Starts a call on the keyring's thread, with its cancellable.
    using Call = std::move_only_function<void(GCancellable*, Reply)>;

    // `inboxFilled` runs on the keyring's thread each time something came back.
    explicit KeyringThread(std::function<void()> inboxFilled);
    ~KeyringThread();
    KeyringThread(const KeyringThread&) = delete;
    KeyringThread& operator=(const KeyringThread&) = delete;

    // `started` comes back with the call's cancellable when the call begins.
    void submit(Call, std::function<void(GCancellable*)> started);
    // No call is waiting or running.
    bool isIdle() const;
    // What came back, in order.
    std::deque<Completion> takeInbox();
    // Blocks until something comes back or a call ends, or for the time given.
    void waitForInbox(std::chrono::nanoseconds);
    // Cancels the call whose cancellable `started` gave, on the keyring's thread; nothing once it ended.
    void cancel(GCancellable*);
    // Cancels the running call, drops the waiting ones, quits the thread's loop and joins the thread.
    void stop();

private:
    struct Shared;
    std::unique_ptr<Shared> m_shared;
};

} // namespace platform
