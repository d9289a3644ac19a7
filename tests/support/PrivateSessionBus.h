#pragma once

#include <gio/gio.h>

#include <cstdlib>
#include <string>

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

// Ends a suite's private bus in a process that opened GTK: GTK keeps its hold on the bus
// connection to the end of the process, which g_test_dbus_down() would wait 30 s for in vain.
// The bus object is kept: its last reference would wait the same.
inline void stopPrivateSessionBus(GTestDBus* bus) { g_test_dbus_stop(bus); }

} // namespace vu::test
