#include "platform/ui/gtk/GTKSignalConnections.h"

#include <algorithm>
#include <utility>

namespace platform {

// A weak reference registers its own address with the instance: a connection stays where it was
// made, and the list holds it by pointer.
struct SignalConnections::Connection {
    Connection(gpointer instance, gulong handler)
        : handler(handler)
    {
        g_weak_ref_init(&this->instance, instance);
    }
    ~Connection() { g_weak_ref_clear(&instance); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool isAlive()
    {
        auto* object = g_weak_ref_get(&instance);
        if (object)
            g_object_unref(object);
        return object;
    }

    GWeakRef instance;
    gulong handler;
};

SignalConnections::SignalConnections() = default;
SignalConnections::~SignalConnections() { disconnectAll(); }

void SignalConnections::connect(gpointer instance, const char* signal, GCallback handler, gpointer data)
{
    auto id = g_signal_connect(instance, signal, handler, data);
    if (!id)
        return;
    // Widgets made again and again (a segmented control's buttons) leave their connections behind.
    if (m_connections.size() >= m_forgetAt)
        forgetFinalized();
    m_connections.push_back(std::make_unique<Connection>(instance, id));
}

void SignalConnections::forgetFinalized()
{
    std::erase_if(m_connections, [](auto& connection) { return !connection->isAlive(); });
    m_forgetAt = std::max<std::size_t>(16, m_connections.size() * 2);
}

void SignalConnections::disconnectAll()
{
    for (auto& connection : std::exchange(m_connections, {})) {
        if (auto* object = g_weak_ref_get(&connection->instance)) {
            if (g_signal_handler_is_connected(object, connection->handler))
                g_signal_handler_disconnect(object, connection->handler);
            g_object_unref(object);
        }
    }
    m_forgetAt = 16;
}

} // namespace platform
