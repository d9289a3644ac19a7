#pragma once

#include "platform/foundation/backend/GLibPointers.h"

#include <gio/gio.h>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace vu::test {

// Where a cancellable's handlers ran: the thread, and whether the thread ran `context` as its
// default then (libsecret's handlers start their calls on the thread's default context).
class CancelWitness {
public:
    CancelWitness(GCancellable* cancellable, GMainContext* context)
        : m_context(context)
    {
        m_handler = g_cancellable_connect(cancellable, G_CALLBACK(+[](GCancellable*, gpointer data) {
            auto& self = *static_cast<CancelWitness*>(data);
            std::lock_guard lock(self.m_mutex);
            self.m_thread = std::this_thread::get_id();
            self.m_onContext = g_main_context_get_thread_default() == self.m_context;
            self.m_changed.notify_all();
        }), this, nullptr);
        m_cancellable = platform::GObjectPtr<GCancellable>::retain(cancellable);
    }
    ~CancelWitness() { g_cancellable_disconnect(m_cancellable.get(), m_handler); }

    // Whether the handler ran on a thread other than this one, with the context as its default.
    bool ranOnTheContextsThread()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_thread.has_value(); });
        return *m_thread != std::this_thread::get_id() && m_onContext;
    }

private:
    GMainContext* m_context;
    platform::GObjectPtr<GCancellable> m_cancellable;
    gulong m_handler { 0 };
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::optional<std::thread::id> m_thread;
    bool m_onContext { false };
};

} // namespace vu::test
