/*
 * Checks the location provider against a fake GeoClue service that lives on a private bus instead
 * of the real system bus. The fake answers D-Bus calls from a main loop on its own thread, while
 * the provider runs in the test's thread, so what both touch is guarded by one mutex. The suite
 * starts the bus and points the system bus address at it; a test then creates the fake before the
 * provider, whose calls find the service already there. Answers arrive asynchronously, so the
 * tests wait on a condition with runUntil before they check values.
 */
#include "platform/services/GeoClueLocationProvider.h"
#include "support/PrivateSessionBus.h"
#include "support/RunUntil.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace platform {
namespace {

// The order of the interfaces matters: registerObject picks one by index, 0 for Manager, 1 for
// Client and 2 for Location. GDBus also checks calls against this description, so a property must
// be marked readwrite here before setProperty is asked to store it.
constexpr const char* kFakeGeoClueIntrospection = R"(
<node>
  <interface name="org.freedesktop.GeoClue2.Manager">
    <method name="GetClient"><arg type="o" direction="out"/></method>
  </interface>
  <interface name="org.freedesktop.GeoClue2.Client">
    <method name="Start"/>
    <method name="Stop"/>
    <property name="Location" type="o" access="read"/>
    <property name="DesktopId" type="s" access="readwrite"/>
    <property name="RequestedAccuracyLevel" type="u" access="readwrite"/>
    <signal name="LocationUpdated"><arg type="o"/><arg type="o"/></signal>
  </interface>
  <interface name="org.freedesktop.GeoClue2.Location">
    <property name="Latitude" type="d" access="read"/>
    <property name="Longitude" type="d" access="read"/>
  </interface>
</node>)";

constexpr const char* kFakeClientPath = "/org/freedesktop/GeoClue2/Client/1";

// GeoClue 2 as the system bus has it, on the test's private bus: one client, whose Start the
// service's agent allows or refuses, and locations the test reports.
class FakeGeoClue {
public:
    // Returns once the service thread has asked for its bus name, so a provider created on the
    // next line can reach the service. The first location is stored before the thread starts and
    // so needs no lock.
    explicit FakeGeoClue(bool allows)
        : m_allows(allows)
    {
        m_locations["/org/freedesktop/GeoClue2/Location/1"] = { 48.8584, 2.2945 };
        m_thread = std::thread([this] { run(); });
        std::unique_lock lock(m_mutex);
        m_ready.wait(lock, [this] { return m_started; });
    }
    ~FakeGeoClue()
    {
        // The quit is queued on the service's context, which that thread has owned since it pushed
        // it as its default. It therefore runs inside the loop, even if the loop has not started
        // yet; a direct quit at that moment would be lost, because g_main_loop_run marks the loop
        // as running again.
        g_main_context_invoke(m_context, [](gpointer loop) {
            g_main_loop_quit(static_cast<GMainLoop*>(loop));
            return G_SOURCE_REMOVE;
        }, m_loop);
        // The thread uses the members until run() returns, so it has to end before they are
        // destroyed.
        m_thread.join();
    }

    // Written by setProperty on the service's thread and read from the test's, hence the lock and
    // the returned copy.
    std::string desktopId()
    {
        std::lock_guard lock(m_mutex);
        return m_desktopId;
    }
    guint32 accuracy()
    {
        std::lock_guard lock(m_mutex);
        return m_accuracy;
    }
    // The service found a new location: the client's signal names it (its second object, made
    // with the first on the service's thread, which answers for it).
    void report(LocationCoordinate coordinate)
    {
        std::string path = "/org/freedesktop/GeoClue2/Location/2";
        {
            // The coordinate is stored before the signal goes out, so a client that reads the new
            // object as soon as it hears of it gets the new values. The lock is released before
            // the D-Bus calls.
            std::lock_guard lock(m_mutex);
            m_locations[path] = coordinate;
            m_current = path;
        }
        g_dbus_connection_emit_signal(m_connection, nullptr, kFakeClientPath, "org.freedesktop.GeoClue2.Client",
            "LocationUpdated", g_variant_new("(oo)", "/org/freedesktop/GeoClue2/Location/1", path.c_str()), nullptr);
        // Waits until the signal has been written to the bus; the provider may still handle it
        // later.
        g_dbus_connection_flush_sync(m_connection, nullptr, nullptr);
    }

private:
    // GDBus calls the vtable in the default context of the thread that registers, so this must run
    // on the service's thread. The object gets a plain pointer to the fake, which stays valid
    // because the connection closes before the destructor's join returns.
    void registerObject(const std::string& path, int interface)
    {
        static const GDBusInterfaceVTable vtable { &FakeGeoClue::methodCall, &FakeGeoClue::getProperty,
            &FakeGeoClue::setProperty, {} };
        g_dbus_connection_register_object(m_connection, path.c_str(), m_node->interfaces[interface], &vtable, this, nullptr, nullptr);
    }
    void registerLocation(const std::string& path) { registerObject(path, 2); }

    void run()
    {
        // Made the thread's default before the connection and the objects exist, so that their
        // callbacks are dispatched by the loop below.
        m_context = g_main_context_new();
        g_main_context_push_thread_default(m_context);
        m_loop = g_main_loop_new(m_context, false);
        auto* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        // A connection of the fake's own, not GLib's shared one, so closing it gives up the
        // service's name without cutting off other users of the bus.
        m_connection = g_dbus_connection_new_for_address_sync(address,
            static_cast<GDBusConnectionFlags>(
                G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        g_free(address);
        m_node = g_dbus_node_info_new_for_xml(kFakeGeoClueIntrospection, nullptr);
        // The objects are exported before the name is requested: whoever sees the name can already
        // call them.
        registerObject("/org/freedesktop/GeoClue2/Manager", 0);
        registerObject(kFakeClientPath, 1);
        registerLocation("/org/freedesktop/GeoClue2/Location/1");
        registerLocation("/org/freedesktop/GeoClue2/Location/2");
        auto* reply = g_dbus_connection_call_sync(m_connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
            "org.freedesktop.DBus", "RequestName", g_variant_new("(su)", "org.freedesktop.GeoClue2", 0u), nullptr,
            G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
        if (reply)
            g_variant_unref(reply);
        {
            // Set under the mutex so that the constructor cannot miss the wakeup between testing
            // the flag and going to sleep.
            std::lock_guard lock(m_mutex);
            m_started = true;
        }
        m_ready.notify_all();
        g_main_loop_run(m_loop);
        // Closing drops the bus name, which lets the next test's fake take it.
        g_dbus_connection_close_sync(m_connection, nullptr, nullptr);
        g_object_unref(m_connection);
        g_dbus_node_info_unref(m_node);
        g_main_loop_unref(m_loop);
        g_main_context_pop_thread_default(m_context);
        g_main_context_unref(m_context);
    }

    // Serves the methods of all the registered objects and tells them apart by name alone. Each
    // path answers the invocation exactly once, which also gives up its reference. Stop and an
    // allowed Start share the empty reply at the end.
    static void methodCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant*,
        GDBusMethodInvocation* invocation, gpointer data)
    {
        auto& self = *static_cast<FakeGeoClue*>(data);
        std::string_view name(method);
        if (name == "GetClient")
            return g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", kFakeClientPath));
        if (name == "Start" && !self.m_allows)
            return g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.AccessDenied",
                "the agent said no");
        g_dbus_method_invocation_return_value(invocation, nullptr);
    }

    // The path matters just for the two coordinates, as each location object has its own entry.
    // The second object is registered from the start, so reading it before a report creates an
    // entry of zeros.
    static GVariant* getProperty(GDBusConnection*, const gchar*, const gchar* path, const gchar*, const gchar* property,
        GError**, gpointer data)
    {
        auto& self = *static_cast<FakeGeoClue*>(data);
        std::lock_guard lock(self.m_mutex);
        std::string_view name(property);
        if (name == "Location")
            return g_variant_new_object_path(self.m_current.c_str());
        if (name == "DesktopId")
            return g_variant_new_string(self.m_desktopId.c_str());
        if (name == "RequestedAccuracyLevel")
            return g_variant_new_uint32(self.m_accuracy);
        auto& location = self.m_locations[path];
        return g_variant_new_double(name == "Latitude" ? location.latitude : location.longitude);
    }

    // The description has two writable properties, so whatever is not DesktopId is the accuracy
    // level. GDBus has checked the value's type before this runs, and true makes it send the
    // success reply.
    static gboolean setProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* property,
        GVariant* value, GError**, gpointer data)
    {
        auto& self = *static_cast<FakeGeoClue*>(data);
        std::lock_guard lock(self.m_mutex);
        if (std::string_view(property) == "DesktopId")
            self.m_desktopId = g_variant_get_string(value, nullptr);
        else
            self.m_accuracy = g_variant_get_uint32(value);
        return true;
    }

    // Fixed before the thread starts, so the service reads it without the lock.
    bool m_allows;
    std::thread m_thread;
    // This pointer and the three after it are set on the service's thread; the test's thread uses
    // them after the constructor has seen m_started, which orders the accesses.
    GMainContext* m_context { nullptr };
    GMainLoop* m_loop { nullptr };
    GDBusConnection* m_connection { nullptr };
    GDBusNodeInfo* m_node { nullptr };
    std::mutex m_mutex;
    std::condition_variable m_ready;
    bool m_started { false };
    std::map<std::string, LocationCoordinate> m_locations;
    std::string m_current { "/org/freedesktop/GeoClue2/Location/1" };
    std::string m_desktopId;
    guint32 m_accuracy { 0 };
};

// The private bus stands in for the system bus, where the location service lives.
class GeoClueLocationProviderTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_bus = vu::test::startPrivateSessionBus();
        // The fake takes its name on the session address and the provider looks on the system bus;
        // pointing both at one bus lets them meet.
        setenv("DBUS_SYSTEM_BUS_ADDRESS", g_test_dbus_get_bus_address(s_bus), 1);
    }
    static void TearDownTestSuite()
    {
        unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
        g_test_dbus_down(s_bus);
        g_object_unref(s_bus);
    }
    static inline GTestDBus* s_bus { nullptr };
};

// No fake is created, so nobody owns the service's name on the bus.
TEST_F(GeoClueLocationProviderTest, WithoutTheServiceLocationServicesAreOff)
{
    GeoClueLocationProvider provider("vureduvaraz");
    EXPECT_FALSE(provider.locationServicesEnabled());
    EXPECT_FALSE(provider.location());
}

TEST_F(GeoClueLocationProviderTest, AnAllowedClientReportsWhereTheDesktopIs)
{
    // Declared before the provider, so the provider is destroyed first, while the service still
    // answers.
    FakeGeoClue service(true);
    GeoClueLocationProvider provider("vureduvaraz");
    EXPECT_TRUE(provider.locationServicesEnabled());
    EXPECT_EQ(provider.authorizationStatus(), LocationProvider::AuthorizationStatus::notDetermined);
    provider.requestWhenInUseAuthorization();
    // An assertion, because the lines below dereference the location.
    ASSERT_TRUE(vu::test::runUntil([&] { return provider.location().has_value(); }));
    EXPECT_EQ(provider.authorizationStatus(), LocationProvider::AuthorizationStatus::authorizedWhenInUse);
    EXPECT_DOUBLE_EQ(provider.location()->latitude, 48.8584);
    EXPECT_DOUBLE_EQ(provider.location()->longitude, 2.2945);
    EXPECT_EQ(service.desktopId(), "vureduvaraz");
    EXPECT_EQ(service.accuracy(), 6u);

    service.report({ 52.5163, 13.3777 });
    // The old location is still held until the signal is handled, so the wait looks for the new
    // latitude; waiting for just any value would succeed at once with 48.8584.
    EXPECT_TRUE(vu::test::runUntil([&] { return provider.location() && provider.location()->latitude == 52.5163; }));
    EXPECT_DOUBLE_EQ(provider.location()->longitude, 13.3777);
}

// The service exists here, so location services count as enabled; only Start is refused, and that
// has to show as denied rather than as services being off.
TEST_F(GeoClueLocationProviderTest, ARefusedClientIsDeniedAndKnowsNoLocation)
{
    FakeGeoClue service(false);
    GeoClueLocationProvider provider("vureduvaraz");
    ASSERT_TRUE(provider.locationServicesEnabled());
    provider.requestWhenInUseAuthorization();
    ASSERT_TRUE(vu::test::runUntil(
        [&] { return provider.authorizationStatus() == LocationProvider::AuthorizationStatus::denied; }));
    EXPECT_FALSE(provider.location());
}

} // namespace
} // namespace platform
