#pragma once

#include <functional>

typedef struct _GDBusConnection GDBusConnection;
typedef struct _GVariant GVariant;

namespace platform {

// A connection of its own to the session bus that hears one signal on GDBus's own thread, so that
// no GLib loop need run on the main thread for it. The connection closes with the watch.
class SessionBusSignalWatch {
public:
    struct Signal {
        const char* sender;
        const char* interface;
        const char* member;
        const char* path;
        // The first argument the bus matches, or null for any.
        const char* firstArgument { nullptr };
    };
    // Called on GDBus's thread with the body of each signal heard. GDBus may still call it a moment
    // after the watch is gone, so it holds what it uses (a weak reference, never a bare `this`), and
    // hands what it heard to the main loop with it (postToMainWhileAlive): locked here, the owner's
    // last reference would run its end, this watch's among it, on GDBus's thread.
    using Handler = std::function<void(GVariant* body)>;

    SessionBusSignalWatch() = default;
    ~SessionBusSignalWatch();
    SessionBusSignalWatch(const SessionBusSignalWatch&) = delete;
    SessionBusSignalWatch& operator=(const SessionBusSignalWatch&) = delete;

    // Connects and asks the bus for the signal; false without a session bus. Once only.
    bool start(const Signal&, Handler);
    // For calls of the watcher's own; null before start or without a bus.
    GDBusConnection* connection() const { return m_connection; }

private:
    // What the filter reads, owned by GDBus: freed once no thread runs the filter any more.
    struct Filter;
    GDBusConnection* m_connection { nullptr };
    unsigned m_subscription { 0 };
    unsigned m_filter { 0 };
};

} // namespace platform
