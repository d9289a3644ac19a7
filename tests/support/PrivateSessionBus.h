#pragma once

#include <gio/gio.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace vu::test {

// Starts a private session bus for a suite, so no instance of the machine's desktop answers. The
// bus's setup forgets the display (against X11's bus autolaunch); the windows need it, so it is
// kept.
inline GTestDBus* startPrivateSessionBus()
{
    auto* display = std::getenv("DISPLAY");
    std::string kept = display ? display : "";
    auto* bus = g_test_dbus_new(G_TEST_DBUS_NONE);
    g_test_dbus_up(bus);
    if (!kept.empty())
        setenv("DISPLAY", kept.c_str(), 1);
    return bus;
}

// One private bus for the whole test process, standing in for both the session bus and the system
// bus (fprintd, GeoClue), started by the first caller and kept until the process ends (the bus's
// watcher ends its daemon then): the app's wiring tests run the desktop's services on it, never on
// the machine's own buses. GLib, GTK and libsecret keep their connection to the first session bus
// they met, so every suite of an app's test process uses this one.
inline GTestDBus* privateDesktopBus()
{
    static GTestDBus* bus = [] {
        auto* started = startPrivateSessionBus();
        setenv("DBUS_SYSTEM_BUS_ADDRESS", g_test_dbus_get_bus_address(started), 1);
        return started;
    }();
    return bus;
}

// Ends a suite's private bus while something of the process (GTK, libsecret) still holds its
// connection, which g_test_dbus_down() would wait 30 s for in vain. The bus object is kept until
// the process ends: its last reference would wait the same. The process's session bus connection ends the process with
// SIGTERM when its bus goes away, as a desktop session's end should; a suite's bus stopping is not
// that, so the connection is told first.
inline void stopPrivateSessionBus(GTestDBus* bus)
{
    if (auto* connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
        g_dbus_connection_set_exit_on_close(connection, FALSE);
        g_object_unref(connection);
    }
    g_test_dbus_stop(bus);
    static std::vector<GTestDBus*> stopped;
    stopped.push_back(bus);
}

} // namespace vu::test
