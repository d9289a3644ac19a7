#include "platform/web/webkitgtk/GLibRunLoopBridge.h"

#include "platform/runloop/RunLoop.h"

#include <glib.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

namespace platform {

namespace {

struct RunLoopSource {
    GSource source;
};

gboolean prepare(GSource*, gint* timeout)
{
    auto wait = RunLoop::main().timeUntilNextTimer();
    if (!wait) {
        *timeout = -1;
        return FALSE;
    }
    double milliseconds = std::ceil(wait->count() * 1000);
    *timeout = static_cast<gint>(std::min(milliseconds, static_cast<double>(std::numeric_limits<gint>::max())));
    return *timeout == 0;
}

gboolean check(GSource*)
{
    auto wait = RunLoop::main().timeUntilNextTimer();
    return wait && wait->count() <= 0;
}

gboolean dispatch(GSource* source, GSourceFunc, gpointer)
{
    g_source_set_ready_time(source, -1);
    RunLoop::main().runUntilIdle();
    return G_SOURCE_CONTINUE;
}

GSourceFuncs s_sourceFunctions { prepare, check, dispatch, nullptr, nullptr, nullptr };

// GLib's main loop, run until the platform loop is asked to stop. The wake-up that comes with
// a stop ends the blocking iteration, so the stop is seen at once.
void runMainContext(const std::function<bool()>& shouldStop)
{
    auto* context = g_main_context_default();
    while (!shouldStop())
        g_main_context_iteration(context, TRUE);
}

// Bounded, so that sources that are always ready cannot keep runUntilIdle() from returning.
constexpr int kMaximumPendingDispatches = 100;

void dispatchPending()
{
    // Inside a GLib dispatch GLib is already running: nothing to pump.
    if (g_main_depth() > 0)
        return;
    for (int i = 0; i < kMaximumPendingDispatches && g_main_context_iteration(nullptr, FALSE); ++i) { }
}

void waitForEvents(RunLoop::Duration timeout)
{
    // The platform loop's source wakes the context for posts, stops and its timers; the
    // timeout's own source ends the wait otherwise.
    double milliseconds = std::clamp(std::ceil(timeout.count() * 1000), 0.0, static_cast<double>(std::numeric_limits<guint>::max()));
    GSource* timer = g_timeout_source_new(static_cast<guint>(milliseconds));
    g_source_set_callback(timer, [](gpointer) { return G_SOURCE_REMOVE; }, nullptr, nullptr);
    g_source_attach(timer, g_main_context_default());
    g_main_context_iteration(g_main_context_default(), TRUE);
    g_source_destroy(timer);
    g_source_unref(timer);
    // What came together is dispatched together, as runUntilIdle() would: a load's failure and
    // its end arrive in one go.
    dispatchPending();
}

} // namespace

// The source in GLib's context and the run loop's driver, shared by the bridges alive.
class GLibRunLoopBridge::Join {
public:
    Join()
        : m_source(g_source_new(&s_sourceFunctions, sizeof(RunLoopSource)))
    {
        g_source_set_name(m_source, "platform run loop");
        // A nested run() (from a callback the source runs) must still run posted work.
        g_source_set_can_recurse(m_source, TRUE);
        g_source_attach(m_source, g_main_context_default());
        // Setting the ready time goes through the context, which is thread-safe, and wakes it. A
        // thread that took the wake-up just before the join ends still holds the source.
        std::shared_ptr<GSource> source(g_source_ref(m_source), g_source_unref);
        RunLoop::main().setDriver(RunLoop::Driver {
            runMainContext, dispatchPending, waitForEvents, [source] { g_source_set_ready_time(source.get(), 0); } });
    }

    ~Join()
    {
        RunLoop::main().setDriver(std::nullopt);
        g_source_destroy(m_source);
        g_source_unref(m_source);
    }

    Join(const Join&) = delete;
    Join& operator=(const Join&) = delete;

    static std::shared_ptr<Join> shared()
    {
        static std::mutex mutex;
        static std::weak_ptr<Join> current;
        std::lock_guard lock(mutex);
        auto join = current.lock();
        if (!join) {
            join = std::make_shared<Join>();
            current = join;
        }
        return join;
    }

private:
    GSource* m_source;
};

GLibRunLoopBridge::GLibRunLoopBridge()
    : m_join(Join::shared())
{
}

GLibRunLoopBridge::~GLibRunLoopBridge() = default;

} // namespace platform
