#include "platform/web/webkitgtk/GLibRunLoopBridge.h"

#include "platform/runloop/RunLoop.h"

#include <glib.h>

#include <algorithm>
#include <cmath>
#include <limits>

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

// How often the platform loop, when it is the one running, lets GLib dispatch.
constexpr RunLoop::Duration kPumpInterval { 0.001 };

} // namespace

struct GLibRunLoopBridge::State {
    GSource* source { nullptr };
    std::unique_ptr<Timer> pump;
};

GLibRunLoopBridge::GLibRunLoopBridge()
    : m_state(std::make_unique<State>())
{
    auto* context = g_main_context_default();
    m_state->source = g_source_new(&s_sourceFunctions, sizeof(RunLoopSource));
    g_source_set_name(m_state->source, "platform run loop");
    g_source_attach(m_state->source, context);

    // Posts from other threads: wake GLib so the source runs them. The source's flag is
    // set through the context, which is thread-safe.
    RunLoop::main().setWakeUpHandler([source = m_state->source] {
        g_source_set_ready_time(source, 0);
    });
    m_state->pump = RunLoop::main().scheduleRepeatingTimer(kPumpInterval, [] {
        // Inside a GLib dispatch GLib is already running: nothing to pump.
        if (g_main_depth() > 0)
            return;
        for (int i = 0; i < 100 && g_main_context_iteration(nullptr, FALSE); ++i) { }
    });
}

GLibRunLoopBridge::~GLibRunLoopBridge()
{
    m_state->pump.reset();
    RunLoop::main().setWakeUpHandler(nullptr);
    g_source_destroy(m_state->source);
    g_source_unref(m_state->source);
}

} // namespace platform
