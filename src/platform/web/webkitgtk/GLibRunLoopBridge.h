#pragma once

#include <memory>

namespace platform {

// Joins the platform main run loop to GLib's main context, which the engine and GTK run on.
// While a bridge lives:
// - RunLoop::main().run() runs GLib's main loop, and stop() ends it; a GLib source runs the
//   platform loop's posts and due timers, woken by posts and stops from other threads, and
//   sleeps in GLib's poll until the next timer is due;
// - RunLoop::main().runUntilIdle() (tests waiting on the engine) first dispatches what GLib
//   has ready, without blocking.
// Bridges may overlap (one per engine); the first installs the join and the last removes it.
// Tests that need the manual clock keep using the headless engine, which needs no bridge.
class GLibRunLoopBridge {
public:
    GLibRunLoopBridge();
    ~GLibRunLoopBridge();
    GLibRunLoopBridge(const GLibRunLoopBridge&) = delete;
    GLibRunLoopBridge& operator=(const GLibRunLoopBridge&) = delete;

private:
    class Join;
    std::shared_ptr<Join> m_join;
};

} // namespace platform
