#include "platform/services/ScreenReader.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/runloop/RunLoop.h"
#include "platform/runloop/WorkerPool.h"

#include <gio/gio.h>

#include <atomic>
#include <mutex>

namespace platform {

namespace {

constexpr const char* kBusName = "org.a11y.Bus";
constexpr const char* kBusPath = "/org/a11y/bus";
constexpr const char* kStatusInterface = "org.a11y.Status";
constexpr const char* kScreenReaderProperty = "ScreenReaderEnabled";
constexpr int kStatusReadTimeout = 2000;

void ignoreStatusSignal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*, gpointer) { }

// The screen reader's flag in a PropertiesChanged body of the status interface, if it changed.
std::optional<bool> screenReaderFlag(GVariant* body)
{
    if (!body || !g_variant_is_of_type(body, G_VARIANT_TYPE("(sa{sv}as)")))
        return std::nullopt;
    const gchar* interface = nullptr;
    GVariant* changed = nullptr;
    g_variant_get(body, "(&s@a{sv}@as)", &interface, &changed, nullptr);
    std::optional<bool> flag;
    if (g_strcmp0(interface, kStatusInterface) == 0) {
        gboolean value = FALSE;
        if (g_variant_lookup(changed, kScreenReaderProperty, "b", &value))
            flag = value;
    }
    g_variant_unref(changed);
    return flag;
}

} // namespace

struct ScreenReader::State : std::enable_shared_from_this<State> {
    std::once_flag started;
    std::atomic<bool> isRunning { false };
    GDBusConnection* connection { nullptr };
    guint subscription { 0 };
    guint filter { 0 };

    ~State()
    {
        if (!connection)
            return;
        g_dbus_connection_remove_filter(connection, filter);
        g_dbus_connection_signal_unsubscribe(connection, subscription);
        g_object_unref(connection);
    }

    void connect()
    {
        gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        if (!address)
            return;
        connection = g_dbus_connection_new_for_address_sync(address,
            static_cast<GDBusConnectionFlags>(
                G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        g_free(address);
        if (!connection)
            return;
        // The subscription only asks the bus for the signal; the filter hears it on GDBus's own
        // thread, so no GLib loop is needed on the main thread.
        subscription = g_dbus_connection_signal_subscribe(connection, kBusName, "org.freedesktop.DBus.Properties",
            "PropertiesChanged", kBusPath, kStatusInterface, G_DBUS_SIGNAL_FLAGS_NONE, ignoreStatusSignal, nullptr, nullptr);
        filter = g_dbus_connection_add_filter(connection, filterMessage, this, nullptr);
        // Asked without starting the accessibility bus: a desktop without one has no reader.
        GVariant* reply = g_dbus_connection_call_sync(connection, kBusName, kBusPath, "org.freedesktop.DBus.Properties",
            "Get", g_variant_new("(ss)", kStatusInterface, kScreenReaderProperty), G_VARIANT_TYPE("(v)"),
            G_DBUS_CALL_FLAGS_NO_AUTO_START, kStatusReadTimeout, nullptr, nullptr);
        if (!reply)
            return;
        GVariant* value = nullptr;
        g_variant_get(reply, "(v)", &value);
        // Told like a change: views made while the status was being read took it as off.
        if (value && g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN))
            changed(g_variant_get_boolean(value));
        if (value)
            g_variant_unref(value);
        g_variant_unref(reply);
    }

    static GDBusMessage* filterMessage(GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer data)
    {
        if (!incoming || g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_SIGNAL
            || g_strcmp0(g_dbus_message_get_member(message), "PropertiesChanged") != 0
            || g_strcmp0(g_dbus_message_get_path(message), kBusPath) != 0)
            return message;
        if (auto flag = screenReaderFlag(g_dbus_message_get_body(message)))
            static_cast<State*>(data)->changed(*flag);
        return message;
    }

    void changed(bool running)
    {
        if (isRunning.exchange(running) == running)
            return;
        RunLoop::main().post([running] {
            NotificationCenter::defaultCenter().post(
                kScreenReaderStatusDidChangeNotification, {}, Dictionary { { "running", running } });
        });
    }
};

ScreenReader& ScreenReader::shared()
{
    static ScreenReader reader;
    return reader;
}

ScreenReader::ScreenReader()
    : m_state(std::make_shared<State>())
{
}

ScreenReader::~ScreenReader() = default;

bool ScreenReader::isRunning() const { return m_state->isRunning; }

void ScreenReader::startWatching()
{
    // Connecting to the session bus and asking it takes a few round trips, and up to the read's
    // timeout when the accessibility bus hangs: a worker does it, not the start of the app.
    std::call_once(m_state->started,
        [this] { WorkerPool::shared().dispatch([state = m_state->shared_from_this()] { state->connect(); }); });
}

} // namespace platform
