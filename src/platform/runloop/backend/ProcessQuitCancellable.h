#pragma once

#include <gio/gio.h>

namespace platform {

// Cancelled by beginProcessQuit(): the backends that call outside services over D-Bus give it to
// their calls, or tie a call's own to it with tieToProcessQuit().
GCancellable* processQuitCancellable();

// Cancels `cancellable` when the process quits (at once when it is quitting already) for as long as
// the returned tie lives.
class ProcessQuitTie {
public:
    explicit ProcessQuitTie(GCancellable*);
    ~ProcessQuitTie();
    ProcessQuitTie(const ProcessQuitTie&) = delete;
    ProcessQuitTie& operator=(const ProcessQuitTie&) = delete;

private:
    gulong m_handler { 0 };
};

} // namespace platform
