#include "platform/services/UserNotificationCenter.h"

#include "platform/foundation/backend/GLibHandOver.h"
#include "platform/runloop/RunLoop.h"
#include "platform/runloop/WorkerPool.h"
#include "platform/runloop/backend/ProcessQuitCancellable.h"

#include <gio/gio.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <mutex>
#include <set>

namespace platform {

namespace {

constexpr const char* kServiceName = "org.freedesktop.Notifications";
constexpr const char* kServicePath = "/org/freedesktop/Notifications";
// The calls run on workers, which the process's end joins: each is given up when the process quits.
constexpr int kCallTimeoutMilliseconds = 5000;
constexpr const char* kLauncherEntryInterface = "com.canonical.Unity.LauncherEntry";
constexpr const char* kLauncherEntryPath = "/com/canonical/unity/launcherentry/vureduvaraz";
constexpr const char* kLauncherEntryApplication = "application://vureduvaraz.desktop";

UserNotificationCenter*& installedCenter()
{
    static UserNotificationCenter* center = nullptr;
    return center;
}

struct ErrorPointer {
    GError* error { nullptr };
    ~ErrorPointer()
    {
        if (error)
            g_error_free(error);
    }
};

struct VariantPointer {
    GVariant* variant { nullptr };
    ~VariantPointer()
    {
        if (variant)
            g_variant_unref(variant);
    }
};

} // namespace

UserNotificationCenter& UserNotificationCenter::current()
{
    if (auto* center = installedCenter())
        return *center;
    static DesktopNotificationCenter desktop("Viduv Vidazi");
    return desktop;
}

void UserNotificationCenter::setCurrent(UserNotificationCenter* center)
{
    installedCenter() = center;
}

// Shared with the calls on the worker pool, which may outlive the centre.
struct DesktopNotificationCenter::State : std::enable_shared_from_this<DesktopNotificationCenter::State> {
    std::string applicationName;
    std::mutex mutex;
    GDBusConnection* connection { nullptr };
    guint clickSubscription { 0 };
    guint clickFilter { 0 };
    // Hears the clicks on the main loop while the centre lives (main thread only).
    std::function<void(const std::string&)> onClick;
    bool connectionTried { false };
    // The service's number for each identifier it has shown.
    std::map<std::string, std::uint32_t> shown;
    // Identifiers whose Notify has not been answered yet, and those of them already removed.
    std::set<std::string> awaitingAnswer;
    std::set<std::string> removedEarly;

    ~State()
    {
        if (!connection)
            return;
        if (clickFilter)
            g_dbus_connection_remove_filter(connection, clickFilter);
        if (clickSubscription)
            g_dbus_connection_signal_unsubscribe(connection, clickSubscription);
        g_object_unref(connection);
    }

    static void ignoreSignal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*, gpointer) { }

    // Runs on GDBus's own thread for every incoming message, so a click is heard without a GLib
    // loop on the main thread; the subscription only asks the bus for the signal. Its data is a weak
    // reference of its own, which GDBus frees (forgetWeakState) once the filter no longer runs: the
    // removal in ~State does not wait for a filter running meanwhile. The click goes to the main loop
    // with a copy of it, locked there: the centre's last reference is never let go on GDBus's thread,
    // where its end would close the connection from the connection's own thread.
    static GDBusMessage* filterMessage(GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer data)
    {
        if (!incoming || g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_SIGNAL
            || g_strcmp0(g_dbus_message_get_interface(message), kServiceName) != 0
            || g_strcmp0(g_dbus_message_get_member(message), "ActionInvoked") != 0)
            return message;
        auto* body = g_dbus_message_get_body(message);
        if (!body || !g_variant_is_of_type(body, G_VARIANT_TYPE("(us)")))
            return message;
        std::uint32_t number = 0;
        const gchar* action = nullptr;
        g_variant_get(body, "(u&s)", &number, &action);
        if (g_strcmp0(action, "default") != 0)
            return message;
        takeOverFromGLib(data);
        auto weak = *static_cast<std::weak_ptr<State>*>(data);
        // To forgetWeakState, on whichever thread GDBus runs it.
        handOverThroughGLib(data);
        postToMainWhileAlive(std::move(weak), [number](State& state) { state.clicked(number); });
        return message;
    }
    static void forgetWeakState(gpointer data)
    {
        takeOverFromGLib(data);
        std::unique_ptr<std::weak_ptr<State>> weak(static_cast<std::weak_ptr<State>*>(data));
    }

    // On the main loop.
    void clicked(std::uint32_t number)
    {
        std::string identifier;
        {
            std::lock_guard lock(mutex);
            for (auto& [name, shownNumber] : shown) {
                if (shownNumber == number)
                    identifier = name;
            }
        }
        if (!identifier.empty() && onClick)
            onClick(identifier);
    }

    // The session bus when one answers and a notification service owns its name.
    GDBusConnection* serviceConnection()
    {
        std::lock_guard lock(mutex);
        if (!connectionTried) {
            connectionTried = true;
            ErrorPointer error;
            gchar* address
                = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, processQuitCancellable(), &error.error);
            if (address) {
                connection = g_dbus_connection_new_for_address_sync(address,
                    static_cast<GDBusConnectionFlags>(
                        G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                    nullptr, processQuitCancellable(), nullptr);
                g_free(address);
            }
            if (connection) {
                clickSubscription = g_dbus_connection_signal_subscribe(connection, nullptr, kServiceName,
                    "ActionInvoked", kServicePath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE, ignoreSignal, nullptr, nullptr);
                auto weak = std::make_unique<std::weak_ptr<State>>(weak_from_this());
                handOverThroughGLib(weak.get());
                clickFilter = g_dbus_connection_add_filter(connection, filterMessage, weak.release(), forgetWeakState);
            }
        }
        if (!connection)
            return nullptr;
        VariantPointer reply { g_dbus_connection_call_sync(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
            "org.freedesktop.DBus", "NameHasOwner", g_variant_new("(s)", kServiceName), G_VARIANT_TYPE("(b)"),
            G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMilliseconds, processQuitCancellable(), nullptr) };
        gboolean hasOwner = false;
        if (reply.variant)
            g_variant_get(reply.variant, "(b)", &hasOwner);
        return hasOwner ? connection : nullptr;
    }

    void notify(const NotificationRequest& request)
    {
        auto* bus = serviceConnection();
        if (!bus) {
            std::fprintf(stderr, "%s: %s: %s\n", applicationName.c_str(), request.title.c_str(), request.body.c_str());
            std::lock_guard lock(mutex);
            awaitingAnswer.erase(request.identifier);
            removedEarly.erase(request.identifier);
            return;
        }
        GVariantBuilder actions;
        g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
        // A click on the notification itself.
        g_variant_builder_add(&actions, "s", "default");
        g_variant_builder_add(&actions, "s", "");
        GVariantBuilder hints;
        g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
        VariantPointer reply { g_dbus_connection_call_sync(bus, kServiceName, kServicePath, kServiceName, "Notify",
            g_variant_new("(susssasa{sv}i)", applicationName.c_str(), 0u, "", request.title.c_str(),
                request.body.c_str(), &actions, &hints, -1),
            G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMilliseconds, processQuitCancellable(),
            nullptr) };
        std::uint32_t number = 0;
        if (reply.variant)
            g_variant_get(reply.variant, "(u)", &number);
        bool closeNow = false;
        {
            std::lock_guard lock(mutex);
            awaitingAnswer.erase(request.identifier);
            closeNow = removedEarly.erase(request.identifier) > 0;
            if (!reply.variant)
                return;
            if (!closeNow)
                shown[request.identifier] = number;
        }
        if (closeNow)
            close(bus, number);
    }

    void remove(const std::string& identifier)
    {
        std::uint32_t number = 0;
        {
            std::lock_guard lock(mutex);
            auto found = shown.find(identifier);
            if (found == shown.end()) {
                if (awaitingAnswer.contains(identifier))
                    removedEarly.insert(identifier);
                return;
            }
            number = found->second;
            shown.erase(found);
        }
        if (auto* bus = serviceConnection())
            close(bus, number);
    }

    // The launcher entry is a signal to whoever listens; no service needs to own a name. A dock
    // keeps each property it was told until it is told another value. The calls travel on workers
    // that may overtake one another, so each sends the latest values, under a lock that keeps the
    // signals in that order: a stale progress never lands after the one that hid it.
    std::mutex launcherMutex;
    std::int64_t launcherCount { 0 };
    std::optional<double> launcherProgress;

    void setLauncherCount(std::int64_t count)
    {
        std::lock_guard lock(launcherMutex);
        launcherCount = count;
    }
    void setLauncherProgress(std::optional<double> progress)
    {
        std::lock_guard lock(launcherMutex);
        launcherProgress = progress;
    }

    void sendLauncherCount()
    {
        auto* bus = launcherConnection();
        if (!bus)
            return;
        std::lock_guard lock(launcherMutex);
        GVariantBuilder properties;
        g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
        g_variant_builder_add(&properties, "{sv}", "count", g_variant_new_int64(launcherCount));
        g_variant_builder_add(&properties, "{sv}", "count-visible", g_variant_new_boolean(launcherCount > 0));
        emitLauncherUpdate(bus, &properties);
    }

    void sendLauncherProgress()
    {
        auto* bus = launcherConnection();
        if (!bus)
            return;
        std::lock_guard lock(launcherMutex);
        GVariantBuilder properties;
        g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
        if (launcherProgress) {
            g_variant_builder_add(
                &properties, "{sv}", "progress", g_variant_new_double(std::clamp(*launcherProgress, 0.0, 1.0)));
        }
        g_variant_builder_add(&properties, "{sv}", "progress-visible", g_variant_new_boolean(launcherProgress.has_value()));
        emitLauncherUpdate(bus, &properties);
    }

    GDBusConnection* launcherConnection()
    {
        serviceConnection();
        std::lock_guard lock(mutex);
        return connection;
    }

    static void emitLauncherUpdate(GDBusConnection* bus, GVariantBuilder* properties)
    {
        g_dbus_connection_emit_signal(bus, nullptr, kLauncherEntryPath, kLauncherEntryInterface, "Update",
            g_variant_new("(sa{sv})", kLauncherEntryApplication, properties), nullptr);
    }

    static void close(GDBusConnection* bus, std::uint32_t number)
    {
        VariantPointer reply { g_dbus_connection_call_sync(bus, kServiceName, kServicePath, kServiceName,
            "CloseNotification", g_variant_new("(u)", number), nullptr, G_DBUS_CALL_FLAGS_NONE,
            kCallTimeoutMilliseconds, processQuitCancellable(), nullptr) };
    }
};

DesktopNotificationCenter::DesktopNotificationCenter(std::string applicationName)
    : m_state(std::make_shared<State>())
{
    m_state->applicationName = std::move(applicationName);
    m_state->onClick = [this](const std::string& identifier) { deliverResponse(identifier); };
}

DesktopNotificationCenter::~DesktopNotificationCenter()
{
    m_state->onClick = nullptr;
}

void DesktopNotificationCenter::add(NotificationRequest request)
{
    {
        std::lock_guard lock(m_state->mutex);
        m_state->awaitingAnswer.insert(request.identifier);
    }
    WorkerPool::shared().dispatch([state = m_state, request = std::move(request)] { state->notify(request); });
}

void DesktopNotificationCenter::removeDeliveredNotifications(const std::vector<std::string>& identifiers)
{
    WorkerPool::shared().dispatch([state = m_state, identifiers] {
        for (auto& identifier : identifiers)
            state->remove(identifier);
    });
}

void DesktopNotificationCenter::setBadgeCount(std::int64_t count)
{
    m_state->setLauncherCount(count);
    WorkerPool::shared().dispatch([state = m_state] { state->sendLauncherCount(); });
}

void DesktopNotificationCenter::setLauncherProgress(std::optional<double> progress)
{
    m_state->setLauncherProgress(progress);
    WorkerPool::shared().dispatch([state = m_state] { state->sendLauncherProgress(); });
}

void DesktopNotificationCenter::removePendingNotificationRequests(const std::vector<std::string>&)
{
    // Every request is delivered as soon as it is added, so none is ever pending here.
}

} // namespace platform
