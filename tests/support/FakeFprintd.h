/*
 * Plays fprintd, the fingerprint daemon, over D-Bus from a thread of its own, so that code under
 * test can make blocking calls to it. The constructor starts that thread and returns once run()
 * has registered the two objects and asked for the bus name; GDBus then hands the calls to
 * methodCall on that thread. The Script decides the answers and stays as it was given, while the
 * list of calls is shared with the test under m_mutex. The session bus address must already lead
 * to the private bus when an instance is made.
 */
#pragma once

#include <gio/gio.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace vu::test {

// The order of the interfaces matters, because run() picks them by index: 0 for the manager, 1 for
// the device. GDBus refuses a method that is not described here before methodCall sees it.
constexpr const char* kFakeFprintIntrospection = R"xml(
<node>
  <interface name="net.reactivated.Fprint.Manager">
    <method name="GetDefaultDevice"><arg type="o" direction="out"/></method>
  </interface>
  <interface name="net.reactivated.Fprint.Device">
    <method name="ListEnrolledFingers"><arg type="s" direction="in"/><arg type="as" direction="out"/></method>
    <method name="Claim"><arg type="s" direction="in"/></method>
    <method name="Release"/>
    <method name="VerifyStart"><arg type="s" direction="in"/></method>
    <method name="VerifyStop"/>
    <signal name="VerifyStatus"><arg type="s"/><arg type="b"/></signal>
  </interface>
</node>)xml";

// GetDefaultDevice answers with this path, the device is registered at it and VerifyStatus is sent
// from it, so the three have to agree.
constexpr const char* kFakeFprintDevice = "/net/reactivated/Fprint/Device/0";

// fprintd as the system bus has it, on a test's private bus (standing in for the system bus): one reader, the fingers enrolled
// for the person, and what the reader reports once a verification starts.
class FakeFprintd {
public:
    struct Script {
        std::vector<std::string> enrolled { "right-index-finger" };
        bool claimAllowed { true };
        // Sent in this order once VerifyStart is answered, with the flag that says whether the
        // verification is done. For example, {"verify-retry-scan", false} and {"verify-match",
        // true} make two signals; an empty list leaves the verification without a result.
        std::vector<std::pair<std::string, bool>> statuses;
        // On the bus, answering nothing: every call waits until its caller gives up.
        bool isMute { false };
    };

    explicit FakeFprintd(Script script)
        : m_script(std::move(script))
    {
        // Started in the body, when the members declared after m_thread, the mutex and the
        // condition among them, exist for run() to use.
        m_thread = std::thread([this] { run(); });
        std::unique_lock lock(m_mutex);
        m_ready.wait(lock, [this] { return m_started; });
    }
    ~FakeFprintd()
    {
        // The quit is queued on the service's context instead of called here: one that came
        // between m_started and g_main_loop_run would be lost, as the loop marks itself running
        // when it starts.
        g_main_context_invoke(m_context, [](gpointer loop) {
            g_main_loop_quit(static_cast<GMainLoop*>(loop));
            return G_SOURCE_REMOVE;
        }, m_loop);
        m_thread.join();
    }
    FakeFprintd(const FakeFprintd&) = delete;
    FakeFprintd& operator=(const FakeFprintd&) = delete;

    // A copy in order of arrival, refused and unanswered calls included, with entries such as
    // "Claim alice" or "VerifyStop".
    std::vector<std::string> calls()
    {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }

private:
    void run()
    {
        m_context = g_main_context_new();
        // GDBus delivers an object's calls on the context that was the thread's default when the
        // object was registered, so this comes before the registrations.
        g_main_context_push_thread_default(m_context);
        m_loop = g_main_loop_new(m_context, false);
        auto* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        m_connection = g_dbus_connection_new_for_address_sync(address,
            static_cast<GDBusConnectionFlags>(
                G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        g_free(address);
        auto* node = g_dbus_node_info_new_for_xml(kFakeFprintIntrospection, nullptr);
        static const GDBusInterfaceVTable vtable { &FakeFprintd::methodCall, nullptr, nullptr, {} };
        g_dbus_connection_register_object(m_connection, "/net/reactivated/Fprint/Manager", node->interfaces[0], &vtable, this, nullptr, nullptr);
        g_dbus_connection_register_object(m_connection, kFakeFprintDevice, node->interfaces[1], &vtable, this, nullptr, nullptr);
        auto* reply = g_dbus_connection_call_sync(m_connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
            "org.freedesktop.DBus", "RequestName", g_variant_new("(su)", "net.reactivated.Fprint", 0u), nullptr,
            G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
        if (reply)
            g_variant_unref(reply);
        {
            // Set after m_context and m_loop, which the destructor reads without the lock.
            std::lock_guard lock(m_mutex);
            m_started = true;
        }
        m_ready.notify_all();
        g_main_loop_run(m_loop);
        // Held calls are answered while the connection is still open, which frees callers that are
        // still waiting.
        for (auto* invocation : m_unanswered)
            g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.NoReply", "gone");
        g_dbus_connection_close_sync(m_connection, nullptr, nullptr);
        g_object_unref(m_connection);
        g_dbus_node_info_unref(node);
        g_main_loop_unref(m_loop);
        g_main_context_pop_thread_default(m_context);
        g_main_context_unref(m_context);
    }

    static void methodCall(GDBusConnection* connection, const gchar*, const gchar*, const gchar*, const gchar* method,
        GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data)
    {
        auto& self = *static_cast<FakeFprintd*>(data);
        std::string name(method);
        // The methods above with one argument take a string, and it is recorded after the method's
        // name.
        if (g_variant_n_children(parameters) == 1) {
            const gchar* argument = nullptr;
            g_variant_get(parameters, "(&s)", &argument);
            name += std::string(" ") + argument;
        }
        {
            std::lock_guard lock(self.m_mutex);
            self.m_calls.push_back(name);
        }
        if (self.m_script.isMute) {
            self.m_unanswered.push_back(static_cast<GDBusMethodInvocation*>(g_object_ref(invocation)));
            return;
        }
        std::string_view called(method);
        if (called == "GetDefaultDevice")
            return g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", kFakeFprintDevice));
        if (called == "ListEnrolledFingers") {
            GVariantBuilder fingers;
            g_variant_builder_init(&fingers, G_VARIANT_TYPE("as"));
            for (auto& finger : self.m_script.enrolled)
                g_variant_builder_add(&fingers, "s", finger.c_str());
            return g_dbus_method_invocation_return_value(invocation, g_variant_new("(as)", &fingers));
        }
        // An allowed claim falls through to the empty answer below, as do Release, VerifyStart and
        // VerifyStop.
        if (called == "Claim" && !self.m_script.claimAllowed)
            return g_dbus_method_invocation_return_dbus_error(invocation, "net.reactivated.Fprint.Error.AlreadyInUse", "busy");
        g_dbus_method_invocation_return_value(invocation, nullptr);
        // The answer goes out before the signals, so a caller learns that the verification started
        // before its first status.
        if (called == "VerifyStart") {
            for (auto& [status, done] : self.m_script.statuses)
                g_dbus_connection_emit_signal(connection, nullptr, kFakeFprintDevice, "net.reactivated.Fprint.Device",
                    "VerifyStatus", g_variant_new("(sb)", status.c_str(), done), nullptr);
        }
    }

    Script m_script;
    std::thread m_thread;
    GMainContext* m_context { nullptr };
    GMainLoop* m_loop { nullptr };
    GDBusConnection* m_connection { nullptr };
    std::mutex m_mutex;
    std::condition_variable m_ready;
    bool m_started { false };
    std::vector<std::string> m_calls;
    // Touched on the service's thread alone, by methodCall and the end of run(), hence without the
    // mutex.
    std::vector<GDBusMethodInvocation*> m_unanswered;
};

} // namespace vu::test
