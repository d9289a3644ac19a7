#pragma once

#include <gio/gio.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace vu::test {

// A desktop service on the session bus (a private one the test started), answering from a
// thread of its own as a real one answers from its own process: a program that calls it and
// waits for the answer on its main thread gets one. One object at one path, described by its
// introspection XML; the answer of a method call is the handler's (nullptr: no values). The
// handler runs on the service's thread, under the lock that `locked` takes.
class SessionBusService {
public:
    using MethodHandler = std::function<GVariant*(std::string_view method, GVariant* parameters)>;

    // With an empty bus name the service answers at its connection's unique name only.
    SessionBusService(std::string busName, std::string objectPath, std::string introspection, MethodHandler handler)
        : m_busName(std::move(busName))
        , m_objectPath(std::move(objectPath))
        , m_introspection(std::move(introspection))
        , m_handler(std::move(handler))
    {
        m_thread = std::thread([this] { run(); });
        std::unique_lock lock(m_mutex);
        m_ready.wait(lock, [this] { return m_started; });
    }
    ~SessionBusService()
    {
        g_main_loop_quit(m_loop);
        m_thread.join();
    }
    SessionBusService(const SessionBusService&) = delete;
    SessionBusService& operator=(const SessionBusService&) = delete;

    // Runs the reader while the handler cannot run.
    template<typename Reader> auto locked(Reader reader)
    {
        std::lock_guard lock(m_mutex);
        return reader();
    }

    // Emits a signal of the object's interface and waits until the bus has it.
    void emitSignal(const char* interface, const char* name, GVariant* parameters)
    {
        g_dbus_connection_emit_signal(m_connection, nullptr, m_objectPath.c_str(), interface, name, parameters, nullptr);
        g_dbus_connection_flush_sync(m_connection, nullptr, nullptr);
    }

private:
    void run()
    {
        auto* context = g_main_context_new();
        g_main_context_push_thread_default(context);
        m_loop = g_main_loop_new(context, false);
        auto* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        m_connection = g_dbus_connection_new_for_address_sync(address,
            static_cast<GDBusConnectionFlags>(
                G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        g_free(address);
        auto* node = g_dbus_node_info_new_for_xml(m_introspection.c_str(), nullptr);
        static const GDBusInterfaceVTable vtable { &SessionBusService::methodCall, nullptr, nullptr, {} };
        g_dbus_connection_register_object(
            m_connection, m_objectPath.c_str(), node->interfaces[0], &vtable, this, nullptr, nullptr);
        if (!m_busName.empty()) {
            auto* reply = g_dbus_connection_call_sync(m_connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                "org.freedesktop.DBus", "RequestName", g_variant_new("(su)", m_busName.c_str(), 0u), nullptr,
                G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
            if (reply)
                g_variant_unref(reply);
        }
        {
            std::lock_guard lock(m_mutex);
            m_started = true;
        }
        m_ready.notify_all();
        g_main_loop_run(m_loop);
        g_dbus_connection_close_sync(m_connection, nullptr, nullptr);
        g_object_unref(m_connection);
        g_dbus_node_info_unref(node);
        g_main_loop_unref(m_loop);
        g_main_context_pop_thread_default(context);
        g_main_context_unref(context);
    }

    static void methodCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
        GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data)
    {
        auto& self = *static_cast<SessionBusService*>(data);
        GVariant* answer = nullptr;
        {
            std::lock_guard lock(self.m_mutex);
            answer = self.m_handler(method, parameters);
        }
        g_dbus_method_invocation_return_value(invocation, answer);
    }

    std::string m_busName;
    std::string m_objectPath;
    std::string m_introspection;
    MethodHandler m_handler;
    std::thread m_thread;
    GMainLoop* m_loop { nullptr };
    GDBusConnection* m_connection { nullptr };
    std::mutex m_mutex;
    std::condition_variable m_ready;
    bool m_started { false };
};

} // namespace vu::test
