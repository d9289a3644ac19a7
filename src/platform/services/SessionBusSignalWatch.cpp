#include "platform/services/SessionBusSignalWatch.h"

#include "platform/foundation/backend/GLibHandOver.h"
#include "platform/foundation/backend/GLibPointers.h"
#include "platform/runloop/backend/ProcessQuitCancellable.h"

#include <gio/gio.h>

#include <memory>
#include <string>

namespace platform {

namespace {

    void ignoreSignalCallback(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*, gpointer) { }

} // namespace

struct SessionBusSignalWatch::Filter {
    std::string interface;
    std::string member;
    std::string path;
    Handler handler;

    static GDBusMessage* hear(GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer data)
    {
        takeOverFromGLib(data);
        auto& filter = *static_cast<Filter*>(data);
        if (incoming && g_dbus_message_get_message_type(message) == G_DBUS_MESSAGE_TYPE_SIGNAL
            && g_strcmp0(g_dbus_message_get_member(message), filter.member.c_str()) == 0
            && g_strcmp0(g_dbus_message_get_interface(message), filter.interface.c_str()) == 0
            && g_strcmp0(g_dbus_message_get_path(message), filter.path.c_str()) == 0)
            filter.handler(g_dbus_message_get_body(message));
        // To release, on whichever thread GDBus runs it.
        handOverThroughGLib(data);
        return message;
    }

    // g_dbus_connection_remove_filter does not wait for a filter running on GDBus's thread: GDBus
    // calls this once the filter is removed and no longer running.
    static void release(gpointer data)
    {
        takeOverFromGLib(data);
        std::unique_ptr<Filter> filter(static_cast<Filter*>(data));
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
    // Made on a worker, which the process's end joins: a bus that does not answer is given up then.
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, processQuitCancellable(), nullptr);
    if (!address)
        return false;
    m_connection = g_dbus_connection_new_for_address_sync(address,
        static_cast<GDBusConnectionFlags>(
            G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, processQuitCancellable(), nullptr);
    g_free(address);
    if (!m_connection)
        return false;
    // The subscription only asks the bus to send the signal; the filter hears it.
    m_subscription = g_dbus_connection_signal_subscribe(m_connection, signal.sender, signal.interface, signal.member,
        signal.path, signal.firstArgument, G_DBUS_SIGNAL_FLAGS_NONE, ignoreSignalCallback, nullptr, nullptr);
    auto filter = std::make_unique<Filter>(Filter { text(signal.interface), text(signal.member), text(signal.path), std::move(handler) });
    handOverThroughGLib(filter.get());
    m_filter = g_dbus_connection_add_filter(m_connection, Filter::hear, filter.release(), Filter::release);
    return true;
}

} // namespace platform
