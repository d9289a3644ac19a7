#include "platform/services/UserNotificationCenter.h"

#include "platform/runloop/WorkerPool.h"

#include <gio/gio.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <mutex>
#include <set>

namespace platform {

namespace {

constexpr const char* kServiceName = "org.freedesktop.Notifications";
constexpr const char* kServicePath = "/org/freedesktop/Notifications";
constexpr int kCallTimeoutMilliseconds = 5000;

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
struct DesktopNotificationCenter::State {
    std::string applicationName;
    std::mutex mutex;
    GDBusConnection* connection { nullptr };
    bool connectionTried { false };
    // The service's number for each identifier it has shown.
    std::map<std::string, std::uint32_t> shown;
    // Identifiers whose Notify has not been answered yet, and those of them already removed.
    std::set<std::string> awaitingAnswer;
    std::set<std::string> removedEarly;

    ~State()
    {
        if (connection)
            g_object_unref(connection);
    }

    // The session bus when one answers and a notification service owns its name.
    GDBusConnection* serviceConnection()
    {
        std::lock_guard lock(mutex);
        if (!connectionTried) {
            connectionTried = true;
            ErrorPointer error;
            gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error.error);
            if (address) {
                connection = g_dbus_connection_new_for_address_sync(address,
                    static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT
                        | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                    nullptr, nullptr, nullptr);
                g_free(address);
            }
        }
        if (!connection)
            return nullptr;
        VariantPointer reply { g_dbus_connection_call_sync(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
            "org.freedesktop.DBus", "NameHasOwner", g_variant_new("(s)", kServiceName), G_VARIANT_TYPE("(b)"),
            G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMilliseconds, nullptr, nullptr) };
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
        GVariantBuilder hints;
        g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
        VariantPointer reply { g_dbus_connection_call_sync(bus, kServiceName, kServicePath, kServiceName, "Notify",
            g_variant_new("(susssasa{sv}i)", applicationName.c_str(), 0u, "", request.title.c_str(), request.body.c_str(),
                &actions, &hints, -1),
            G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMilliseconds, nullptr, nullptr) };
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

    static void close(GDBusConnection* bus, std::uint32_t number)
    {
        VariantPointer reply { g_dbus_connection_call_sync(bus, kServiceName, kServicePath, kServiceName,
            "CloseNotification", g_variant_new("(u)", number), nullptr, G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMilliseconds,
            nullptr, nullptr) };
    }
};

DesktopNotificationCenter::DesktopNotificationCenter(std::string applicationName)
    : m_state(std::make_shared<State>())
{
    m_state->applicationName = std::move(applicationName);
}

DesktopNotificationCenter::~DesktopNotificationCenter() = default;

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

void DesktopNotificationCenter::removePendingNotificationRequests(const std::vector<std::string>&)
{
    // Every request is delivered as soon as it is added, so none is ever pending here.
}

} // namespace platform
