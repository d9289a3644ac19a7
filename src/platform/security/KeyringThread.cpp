#include "platform/security/KeyringThread.h"

#include "platform/foundation/backend/GLibPointers.h"
#include "platform/runloop/backend/GLibContextThread.h"
#include "platform/runloop/backend/ProcessQuitCancellable.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>

namespace platform {

struct KeyringThread::Shared {
    struct Pending {
        Call call;
        std::function<void(GCancellable*)> started;
    };

    explicit Shared(std::function<void()> inboxFilled)
        : inboxFilled(std::move(inboxFilled))
    {
    }

    std::function<void()> inboxFilled;

    mutable std::mutex mutex;
    std::condition_variable changed;
    std::deque<Pending> calls;
    std::deque<Completion> inbox;
    // The running call's cancellable.
    GObjectPtr<GCancellable> current;
    bool isStopping { false };
    // Counts what came back and each call's end, for a wait to see either.
    std::uint64_t events { 0 };

    // The keyring's thread alone reads and writes these.
    std::uint64_t runningCall { 0 };
    std::uint64_t lastCall { 0 };
    std::optional<ProcessQuitTie> quitTie;
    GSource* cancelWatch { nullptr };

    // Last, so that it stops before the rest goes. A call still running when its loop has ended is
    // not heard any more: what libsecret holds of it stays in the thread's context, which nobody
    // runs from then on.
    GLibContextThread thread { [this] { endRunningCall(); } };

    // The next call starts from the loop, never inside the reply of the last one.
    void scheduleStart()
    {
        thread.invoke([this] { startNextCall(); });
    }

    void startNextCall()
    {
        if (runningCall)
            return;
        std::unique_lock lock(mutex);
        if (isStopping || calls.empty())
            return;
        auto pending = std::move(calls.front());
        calls.pop_front();
        current = GObjectPtr<GCancellable>::adopt(g_cancellable_new());
        auto cancellable = current;
        inbox.push_back([started = std::move(pending.started), cancellable] { started(cancellable.get()); });
        lock.unlock();
        tellInboxFilled();

        auto number = ++lastCall;
        runningCall = number;
        quitTie.emplace(cancellable.get(), thread);
        // A cancelled call ends at once, whatever the keyring does with it.
        cancelWatch = g_cancellable_source_new(cancellable.get());
        g_source_set_callback(cancelWatch, G_SOURCE_FUNC(+[](GCancellable*, gpointer data) {
            auto& shared = *static_cast<Shared*>(data);
            shared.finishCall(shared.runningCall, {});
            return G_SOURCE_REMOVE;
        }), this, nullptr);
        g_source_attach(cancelWatch, thread.context());
        pending.call(cancellable.get(), [this, number](Completion completion) { finishCall(number, std::move(completion)); });
    }

    void finishCall(std::uint64_t number, Completion completion)
    {
        if (!number || number != runningCall)
            return;
        bool hasAnswer = bool(completion);
        endRunningCall(std::move(completion));
        if (hasAnswer)
            inboxFilled();
        scheduleStart();
    }

    // The answer goes into the inbox as the call stops counting as running: a thread found idle
    // has nothing more to give.
    void endRunningCall(Completion answer = {})
    {
        runningCall = 0;
        if (cancelWatch) {
            g_source_destroy(cancelWatch);
            g_source_unref(cancelWatch);
            cancelWatch = nullptr;
        }
        quitTie.reset();
        {
            std::lock_guard lock(mutex);
            if (answer)
                inbox.push_back(std::move(answer));
            current.reset();
            ++events;
        }
        changed.notify_all();
    }

    void tellInboxFilled()
    {
        {
            std::lock_guard lock(mutex);
            ++events;
        }
        changed.notify_all();
        inboxFilled();
    }
};

KeyringThread::KeyringThread(std::function<void()> inboxFilled)
    : m_shared(std::make_unique<Shared>(std::move(inboxFilled)))
{
}

KeyringThread::~KeyringThread() { stop(); }

void KeyringThread::submit(Call call, std::function<void(GCancellable*)> started)
{
    {
        std::lock_guard lock(m_shared->mutex);
        if (m_shared->isStopping)
            return;
        m_shared->calls.push_back({ std::move(call), std::move(started) });
    }
    m_shared->scheduleStart();
}

bool KeyringThread::isIdle() const
{
    std::lock_guard lock(m_shared->mutex);
    return m_shared->calls.empty() && !m_shared->current;
}

std::deque<KeyringThread::Completion> KeyringThread::takeInbox()
{
    std::lock_guard lock(m_shared->mutex);
    return std::exchange(m_shared->inbox, {});
}

void KeyringThread::waitForInbox(std::chrono::nanoseconds time)
{
    std::unique_lock lock(m_shared->mutex);
    auto seen = m_shared->events;
    m_shared->changed.wait_for(lock, time, [&] { return !m_shared->inbox.empty() || m_shared->events != seen; });
}

void KeyringThread::cancel(GCancellable* cancellable) { m_shared->thread.cancel(cancellable); }

void KeyringThread::stop()
{
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->isStopping = true;
        m_shared->calls.clear();
    }
    // libsecret's own handlers of the cancel (a prompt's dismissal) run on the thread, as its call does.
    m_shared->thread.stop([shared = m_shared.get()] {
        if (shared->runningCall)
            g_cancellable_cancel(shared->current.get());
    });
}

} // namespace platform
