/*
 * Asks the GeoClue service for permission and a position, and hands both out as kept values. The
 * first permission request starts a thread that gets a client from the service, configures and
 * starts it, then runs a main loop for its location signals. That thread writes the status and the
 * last coordinate into a State under its mutex, where the getters read them without touching the
 * bus. The availability check instead makes a short connection of its own on the caller's thread
 * and keeps the answer. The destructor asks the loop to quit and joins the thread.
 */
#include "platform/services/GeoClueLocationProvider.h"

#include "platform/foundation/backend/GLibPointers.h"
#include "platform/runloop/backend/ProcessQuitCancellable.h"

#include <gio/gio.h>

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

namespace platform {

namespace {

constexpr const char* kGeoClueService = "org.freedesktop.GeoClue2";
constexpr const char* kGeoClueManagerPath = "/org/freedesktop/GeoClue2/Manager";
constexpr const char* kGeoClueManagerInterface = "org.freedesktop.GeoClue2.Manager";
constexpr const char* kGeoClueClientInterface = "org.freedesktop.GeoClue2.Client";
constexpr const char* kGeoClueLocationInterface = "org.freedesktop.GeoClue2.Location";
// The client's thread is joined when the provider goes: a call is given up when the process quits
// (the service's agent may be waiting for the person to answer).
constexpr int kGeoClueCallTimeout = 10000;
// Street level: a start-page place rule has a radius of 25 metres or more.
constexpr guint32 kGeoClueStreetAccuracy = 6;

// Opens a private connection, not the process-wide one of g_bus_get_sync, so that each caller can
// close it without cutting off other users of the bus. Null on failure; otherwise the caller owns
// it.
GDBusConnection* geoClueSystemBus()
{
    GError* error = nullptr;
    auto* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SYSTEM, processQuitCancellable(), &error);
    GDBusConnection* connection = nullptr;
    if (address) {
        // A bus address needs both flags: the client side must authenticate, and the bus flag
        // makes GIO send the Hello call that gives the connection its name.
        connection = g_dbus_connection_new_for_address_sync(address,
            static_cast<GDBusConnectionFlags>(
                G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, processQuitCancellable(), &error);
        g_free(address);
    }
    if (error)
        g_error_free(error);
    return connection;
}

// Blocks the calling thread until the reply, the time limit or the process's quit; null means any
// failure. Floating `parameters` are consumed by the call, while a reply is the caller's to unref.
// With a `replyType`, a reply of another type counts as a failure, so callers can unpack it
// unchecked.
GVariant* geoClueCall(GDBusConnection* connection, const char* path, const char* interface, const char* method,
    GVariant* parameters, const char* replyType, GError** error)
{
    return g_dbus_connection_call_sync(connection, kGeoClueService, path, interface, method, parameters,
        replyType ? G_VARIANT_TYPE(replyType) : nullptr, G_DBUS_CALL_FLAGS_NONE, kGeoClueCallTimeout,
        processQuitCancellable(), error);
}

bool geoClueSetProperty(GDBusConnection* connection, const char* path, const char* name, GVariant* value)
{
    GError* error = nullptr;
    auto* reply = geoClueCall(connection, path, "org.freedesktop.DBus.Properties", "Set",
        g_variant_new("(ssv)", kGeoClueClientInterface, name, value), nullptr, &error);
    if (reply)
        g_variant_unref(reply);
    if (error)
        g_error_free(error);
    // The reply is already released; its pointer is only tested for null, which tells whether the
    // service took the value.
    return reply;
}

std::optional<double> geoClueDouble(GDBusConnection* connection, const char* path, const char* name)
{
    auto* reply = geoClueCall(connection, path, "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", kGeoClueLocationInterface, name), "(v)", nullptr);
    if (!reply)
        return std::nullopt;
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    std::optional<double> number;
    // The "(v)" reply may hold a value of any type, and g_variant_get_double needs a double.
    if (g_variant_is_of_type(value, G_VARIANT_TYPE_DOUBLE))
        number = g_variant_get_double(value);
    g_variant_unref(value);
    g_variant_unref(reply);
    return number;
}

} // namespace

// Shared by the provider and its thread, which holds its own reference. The mutex guards
// `isAvailable`, `status`, `location` and `requested`. `connection` and `clientPath` are used by
// the thread alone, and `desktopId` is set before it starts, so these need no lock.
struct GeoClueLocationProvider::State {
    std::string desktopId;
    mutable std::mutex mutex;
    mutable std::optional<bool> isAvailable;
    AuthorizationStatus status { AuthorizationStatus::notDetermined };
    std::optional<LocationCoordinate> location;
    bool requested { false };
    std::thread thread;
    GMainLoopPtr loop;
    GDBusConnection* connection { nullptr };
    std::string clientPath;

    void setStatus(AuthorizationStatus newStatus)
    {
        std::lock_guard lock(mutex);
        status = newStatus;
    }

    // Both numbers are fetched before the lock is taken, so getters don't wait for these calls.
    // They are stored together, so a reader never gets one report's latitude with another's
    // longitude. If either is missing, the earlier location stays.
    void readLocation(const char* path)
    {
        // GeoClue gives "/" while it has no location.
        if (!path || std::string_view(path) == "/")
            return;
        auto latitude = geoClueDouble(connection, path, "Latitude");
        auto longitude = geoClueDouble(connection, path, "Longitude");
        if (!latitude || !longitude)
            return;
        std::lock_guard lock(mutex);
        location = LocationCoordinate { *latitude, *longitude };
    }

    static void locationUpdated(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
        GVariant* parameters, gpointer data)
    {
        // The signal carries the old and the new location's paths; the new one is borrowed from
        // `parameters` and stays valid during this call.
        const gchar* newPath = nullptr;
        g_variant_get(parameters, "(&o&o)", nullptr, &newPath);
        static_cast<State*>(data)->readLocation(newPath);
    }

    // The client's life: made for the app, started (the permission), then its reports heard
    // until the backend goes.
    void run()
    {
        auto* context = g_main_loop_get_context(loop.get());
        // Must come before the subscription: GIO delivers signals to the context that is the
        // thread's default when subscribing, and the loop runs this one.
        g_main_context_push_thread_default(context);
        connection = geoClueSystemBus();
        guint subscription = 0;
        if (connection && startClient()) {
            // Subscribed before Start so that a location reported right after it is not lost: the
            // signal waits in the context until the loop runs.
            subscription = g_dbus_connection_signal_subscribe(connection, kGeoClueService, kGeoClueClientInterface,
                "LocationUpdated", clientPath.c_str(), nullptr, G_DBUS_SIGNAL_FLAGS_NONE, &State::locationUpdated, this,
                nullptr);
            GError* error = nullptr;
            auto* started = geoClueCall(connection, clientPath.c_str(), kGeoClueClientInterface, "Start", nullptr, nullptr, &error);
            if (started) {
                g_variant_unref(started);
                setStatus(AuthorizationStatus::authorizedWhenInUse);
                readCurrentLocation();
                g_main_loop_run(loop.get());
                if (auto* stopped = geoClueCall(connection, clientPath.c_str(), kGeoClueClientInterface, "Stop", nullptr, nullptr, nullptr))
                    g_variant_unref(stopped);
            } else {
                // The service's agent, or the user through it, said no.
                setStatus(AuthorizationStatus::denied);
            }
            if (error)
                g_error_free(error);
        } else {
            // No bus, no client or a property that could not be set counts as a refusal too, so
            // the status never stays undetermined once run() is over.
            setStatus(AuthorizationStatus::denied);
        }
        if (subscription)
            g_dbus_connection_signal_unsubscribe(connection, subscription);
        if (connection) {
            g_dbus_connection_close_sync(connection, nullptr, nullptr);
            g_object_unref(connection);
        }
        g_main_context_pop_thread_default(context);
    }

    // Both properties must be in place before Start, as the service judges the app by its desktop
    // id. The first failure ends the setup, and run() then skips Start.
    bool startClient()
    {
        auto* reply = geoClueCall(connection, kGeoClueManagerPath, kGeoClueManagerInterface, "GetClient", nullptr, "(o)", nullptr);
        if (!reply)
            return false;
        const gchar* path = nullptr;
        g_variant_get(reply, "(&o)", &path);
        // `path` points into the reply, so it is copied before the reply is released.
        clientPath = path;
        g_variant_unref(reply);
        return geoClueSetProperty(connection, clientPath.c_str(), "DesktopId", g_variant_new_string(desktopId.c_str()))
            && geoClueSetProperty(connection, clientPath.c_str(), "RequestedAccuracyLevel", g_variant_new_uint32(kGeoClueStreetAccuracy));
    }

    void readCurrentLocation()
    {
        auto* reply = geoClueCall(connection, clientPath.c_str(), "org.freedesktop.DBus.Properties", "Get",
            g_variant_new("(ss)", kGeoClueClientInterface, "Location"), "(v)", nullptr);
        if (!reply)
            return;
        GVariant* value = nullptr;
        g_variant_get(reply, "(v)", &value);
        if (g_variant_is_of_type(value, G_VARIANT_TYPE_OBJECT_PATH))
            readLocation(g_variant_get_string(value, nullptr));
        g_variant_unref(value);
        g_variant_unref(reply);
    }
};

GeoClueLocationProvider::GeoClueLocationProvider(std::string desktopId)
    : m_state(std::make_shared<State>())
{
    m_state->desktopId = std::move(desktopId);
}

GeoClueLocationProvider::~GeoClueLocationProvider()
{
    // Without a permission request there is neither a thread nor a loop to end.
    if (!m_state->thread.joinable())
        return;
    // The loop may not run yet (the client is still being made).
    quitWhenRunning(m_state->loop.get());
    m_state->thread.join();
}

bool GeoClueLocationProvider::locationServicesEnabled() const
{
    // Held through the bus calls, so a second caller waits for the first one's answer instead of
    // asking the bus again.
    std::lock_guard lock(m_state->mutex);
    if (m_state->isAvailable)
        return *m_state->isAvailable;
    bool available = false;
    if (auto* connection = geoClueSystemBus()) {
        // Running, or started by the bus when asked.
        for (auto* method : { "NameHasOwner", "ListActivatableNames" }) {
            auto* reply = g_dbus_connection_call_sync(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                "org.freedesktop.DBus", method,
                std::string_view(method) == "NameHasOwner" ? g_variant_new("(s)", kGeoClueService) : nullptr, nullptr,
                G_DBUS_CALL_FLAGS_NONE, kGeoClueCallTimeout, processQuitCancellable(), nullptr);
            if (!reply)
                continue;
            // The reply's type tells which question it answers: "(b)" is NameHasOwner, "(as)" the
            // list of activatable names. Either one can make the service available.
            if (g_variant_is_of_type(reply, G_VARIANT_TYPE("(b)"))) {
                gboolean owned = false;
                g_variant_get(reply, "(b)", &owned);
                available = available || owned;
            } else if (g_variant_is_of_type(reply, G_VARIANT_TYPE("(as)"))) {
                GVariantIter* names = nullptr;
                g_variant_get(reply, "(as)", &names);
                const gchar* name = nullptr;
                while (g_variant_iter_next(names, "&s", &name))
                    available = available || std::string_view(name) == kGeoClueService;
                g_variant_iter_free(names);
            }
            g_variant_unref(reply);
        }
        g_dbus_connection_close_sync(connection, nullptr, nullptr);
        g_object_unref(connection);
    }
    m_state->isAvailable = available;
    return available;
}

LocationProvider::AuthorizationStatus GeoClueLocationProvider::authorizationStatus() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->status;
}

void GeoClueLocationProvider::requestWhenInUseAuthorization()
{
    {
        std::lock_guard lock(m_state->mutex);
        if (m_state->requested)
            return;
        // Set under the lock that tested it, so only the first caller goes on to make the loop and
        // the thread.
        m_state->requested = true;
    }
    m_state->loop = makeLoopWithOwnContext();
    m_state->thread = std::thread([state = m_state] { state->run(); });
}

std::optional<LocationCoordinate> GeoClueLocationProvider::location() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->location;
}

} // namespace platform
