#include "platform/services/SessionBusSignalWatch.h"

#include <gio/gio.h>

namespace platform {

namespace {

    void ignoreSignalCallback(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*, gpointer) { }

} // namespace

struct SessionBusSignalWatch::Filter {
    static GDBusMessage* hear(GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer data)
    {
        auto& watch = *static_cast<SessionBusSignalWatch*>(data);
        if (incoming && g_dbus_message_get_message_type(message) == G_DBUS_MESSAGE_TYPE_SIGNAL
            && g_strcmp0(g_dbus_message_get_member(message), watch.m_signal.member) == 0
            && g_strcmp0(g_dbus_message_get_interface(message), watch.m_signal.interface) == 0
            && g_strcmp0(g_dbus_message_get_path(message), watch.m_signal.path) == 0)
            watch.m_handler(g_dbus_message_get_body(message));
        return message;
    }
};

SessionBusSignalWatch::~SessionBusSignalWatch()
{
    if (!m_connection)
        return;
    g_dbus_connection_remove_filter(m_connection, m_filter);
    g_dbus_connection_signal_unsubscribe(m_connection, m_subscription);
    g_object_unref(m_connection);
}

bool SessionBusSignalWatch::start(const Signal& signal, Handler handler)
{
    if (m_connection)
        return false;
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!address)
        return false;
    m_connection = g_dbus_connection_new_for_address_sync(address,
        static_cast<GDBusConnectionFlags>(
            G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    g_free(address);
    if (!m_connection)
        return false;
    m_signal = signal;
    m_handler = std::move(handler);
    // The subscription only asks the bus to send the signal; the filter hears it.
    m_subscription = g_dbus_connection_signal_subscribe(m_connection, signal.sender, signal.interface, signal.member,
        signal.path, signal.firstArgument, G_DBUS_SIGNAL_FLAGS_NONE, ignoreSignalCallback, nullptr, nullptr);
    m_filter = g_dbus_connection_add_filter(m_connection, Filter::hear, this, nullptr);
    return true;
}

} // namespace platform
