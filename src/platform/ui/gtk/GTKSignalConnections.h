#pragma once

#include <glib-object.h>

#include <cstddef>
#include <memory>
#include <vector>

namespace platform {

// The signal handlers that one object of ours connected to GLib objects (widgets, their event
// controllers, a text buffer, an adjustment), all carrying that object as their data, and let go
// of together when it goes. A GLib object may outlive the object of ours that its handlers point
// to: GTK holds a widget while it moves the keyboard focus out of it or hands it an event, and it
// sends the focus's leaving to a widget that is being taken out of its window. Instances that
// were finalized first are skipped; they took their handlers with them.
class SignalConnections {
public:
    SignalConnections();
    ~SignalConnections();
    SignalConnections(const SignalConnections&) = delete;
    SignalConnections& operator=(const SignalConnections&) = delete;

    // Connects the handler to the instance's signal, with the data as its last argument.
    void connect(gpointer instance, const char* signal, GCallback handler, gpointer data);
    // Disconnects every handler connected so far whose instance is still alive.
    void disconnectAll();
    // How many connections are kept (those of finalized instances are let go from time to time).
    std::size_t size() const { return m_connections.size(); }

private:
    struct Connection;
    void forgetFinalized();

    std::vector<std::unique_ptr<Connection>> m_connections;
    std::size_t m_forgetAt { 16 };
};

} // namespace platform
