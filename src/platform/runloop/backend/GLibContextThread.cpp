#include "platform/runloop/backend/GLibContextThread.h"

#include "platform/foundation/backend/GLibHandOver.h"

#include <memory>

namespace platform {

namespace {

    // A function an idle of the thread's context runs once; freed with the idle, whether it ran or not
    // (on the thread, or where the context goes).
    void attachIdle(GMainContext* context, std::function<void()> function)
    {
        auto handed = std::make_unique<std::function<void()>>(std::move(function));
        handOverThroughGLib(handed.get());
        auto* source = g_idle_source_new();
        g_source_set_callback(source, [](gpointer data) {
            takeOverFromGLib(data);
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        }, handed.release(), [](gpointer data) {
            takeOverFromGLib(data);
            std::unique_ptr<std::function<void()>>(static_cast<std::function<void()>*>(data));
        });
        g_source_attach(source, context);
        g_source_unref(source);
    }

} // namespace

GLibContextThread::GLibContextThread(std::function<void()> atLoopEnd)
    : m_atLoopEnd(std::move(atLoopEnd))
    , m_thread([this] { run(); })
{
}

GLibContextThread::~GLibContextThread() { stop(); }

void GLibContextThread::run()
{
    g_main_context_push_thread_default(context());
    g_main_loop_run(m_loop.get());
    if (m_atLoopEnd)
        m_atLoopEnd();
    g_main_context_pop_thread_default(context());
}

void GLibContextThread::invoke(std::function<void()> function) { attachIdle(context(), std::move(function)); }

void cancelOnContext(GMainContext* context, GCancellable* cancellable)
{
    attachIdle(context, [held = GObjectPtr<GCancellable>::retain(cancellable)] { g_cancellable_cancel(held.get()); });
}

void GLibContextThread::cancel(GCancellable* cancellable) { cancelOnContext(context(), cancellable); }

void GLibContextThread::quit() { g_main_loop_quit(m_loop.get()); }

void GLibContextThread::join()
{
    if (m_thread.joinable())
        m_thread.join();
}

void GLibContextThread::stop(std::function<void()> last)
{
    if (!m_thread.joinable())
        return;
    // An idle, so that a loop that does not run yet still sees the quit once it does.
    invoke([this, last = std::move(last)] {
        if (last)
            last();
        quit();
    });
    join();
}

} // namespace platform
