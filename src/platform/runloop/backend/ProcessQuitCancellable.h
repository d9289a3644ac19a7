#pragma once

#include <gio/gio.h>

namespace platform {

class GLibContextThread;

// Cancelled by beginProcessQuit(): the backends that call outside services over D-Bus give it to
// their calls, or tie a call's own to it with a ProcessQuitTie.
GCancellable* processQuitCancellable();

// Cancels `cancellable` on the thread that runs the call (at once when the process is quitting
// already) when the process quits, for as long as the tie lives: the process quits on the main
// thread, and a call is cancelled only where it runs.
class ProcessQuitTie {
public:
    ProcessQuitTie(GCancellable*, GLibContextThread&);
    // For a cancellable that its thread only polls (its file descriptor, or a GIO wait of its own):
    // a cancel from the quitting thread wakes it there, and nothing else of the call runs here.
    explicit ProcessQuitTie(GCancellable*);
    ~ProcessQuitTie();
    ProcessQuitTie(const ProcessQuitTie&) = delete;
    ProcessQuitTie& operator=(const ProcessQuitTie&) = delete;

private:
    gulong m_handler { 0 };
};

} // namespace platform
