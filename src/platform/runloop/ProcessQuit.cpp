#include "platform/runloop/ProcessQuit.h"

#include "platform/runloop/backend/ProcessQuitCancellable.h"

namespace platform {

GCancellable* processQuitCancellable()
{
    // Never freed: a thread may still hold it while the statics go.
    static GCancellable* cancellable = g_cancellable_new();
    return cancellable;
}

void beginProcessQuit() { g_cancellable_cancel(processQuitCancellable()); }

bool isProcessQuitting() { return g_cancellable_is_cancelled(processQuitCancellable()); }

ProcessQuitTie::ProcessQuitTie(GCancellable* cancellable)
{
    // The handler runs at once when the process is quitting already.
    m_handler = g_cancellable_connect(processQuitCancellable(),
        G_CALLBACK(+[](GCancellable*, gpointer data) { g_cancellable_cancel(static_cast<GCancellable*>(data)); }),
        g_object_ref(cancellable), g_object_unref);
}

ProcessQuitTie::~ProcessQuitTie() { g_cancellable_disconnect(processQuitCancellable(), m_handler); }

} // namespace platform
