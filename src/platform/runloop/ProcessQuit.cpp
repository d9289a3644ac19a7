#include "platform/runloop/ProcessQuit.h"

#include "platform/runloop/backend/ProcessQuitCancellable.h"

#include "platform/foundation/backend/GLibHandOver.h"
#include "platform/runloop/backend/GLibContextThread.h"

#include <memory>

namespace platform {

GCancellable* processQuitCancellable()
{
    // Never freed: a thread may still hold it while the statics go.
    static GCancellable* cancellable = g_cancellable_new();
    return cancellable;
}

void beginProcessQuit() { g_cancellable_cancel(processQuitCancellable()); }

bool isProcessQuitting() { return g_cancellable_is_cancelled(processQuitCancellable()); }

ProcessQuitTie::ProcessQuitTie(GCancellable* cancellable, GLibContextThread& thread)
{
    // Held by the handler, which may run on the quitting thread while the call ends on its own: once
    // the call's thread has ended, the cancel never runs and goes with the context.
    struct Target {
        GObjectPtr<GCancellable> cancellable;
        GMainContextPtr context;
    };
    auto target = std::make_unique<Target>(
        GObjectPtr<GCancellable>::retain(cancellable), GMainContextPtr(g_main_context_ref(thread.context())));
    handOverThroughGLib(target.get());
    // The handler runs at once when the process is quitting already.
    m_handler = g_cancellable_connect(processQuitCancellable(), G_CALLBACK(+[](GCancellable*, gpointer data) {
        takeOverFromGLib(data);
        auto& target = *static_cast<Target*>(data);
        cancelOnContext(target.context.get(), target.cancellable.get());
        handOverThroughGLib(data);
    }), target.release(), [](gpointer data) {
        takeOverFromGLib(data);
        std::unique_ptr<Target>(static_cast<Target*>(data));
    });
}

ProcessQuitTie::ProcessQuitTie(GCancellable* cancellable)
{
    // The handler may run on the quitting thread while the tie goes on the call's: the handler holds
    // its own reference, let go by the destroy notify.
    m_handler = g_cancellable_connect(processQuitCancellable(), G_CALLBACK(+[](GCancellable*, gpointer data) {
        g_cancellable_cancel(static_cast<GCancellable*>(data));
    }), g_object_ref(cancellable), g_object_unref);
}

ProcessQuitTie::~ProcessQuitTie() { g_cancellable_disconnect(processQuitCancellable(), m_handler); }

} // namespace platform
