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

} // namespace vu::test
