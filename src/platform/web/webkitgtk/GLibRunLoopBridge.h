#pragma once

#include <memory>

namespace platform {

// Joins the platform main run loop to GLib's main context, which the engine and GTK run on.
// While a bridge lives, either loop may be the one that runs:
// - when GLib runs (g_main_loop_run, the app), a GLib source runs the platform loop's posts
//   and due timers, woken by posts from other threads;
// - when the platform loop runs (tests call RunLoop::main().runUntilIdle()), a short
//   repeating timer lets GLib dispatch what is ready, without blocking.
// Tests that need the manual clock keep using the headless engine, which needs no bridge.
class GLibRunLoopBridge {
public:
    GLibRunLoopBridge();
    ~GLibRunLoopBridge();
    GLibRunLoopBridge(const GLibRunLoopBridge&) = delete;
    GLibRunLoopBridge& operator=(const GLibRunLoopBridge&) = delete;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace platform
