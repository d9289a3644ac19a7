#pragma once

#include <string>
#include <vector>

namespace vu {

// The browser panes that the app's windows show now: the panes of the root controller of every
// window of every connected scene. The application shell answers it and installs it at start;
// while none is installed no pane is open.
class OpenBrowserPanes {
public:
    virtual ~OpenBrowserPanes() = default;

    // The browser ids of those panes.
    virtual std::vector<std::string> browserIds() const = 0;

    // The installed answer (borrowed), or nullptr.
    static const OpenBrowserPanes* current();
    static void setCurrent(const OpenBrowserPanes*);
};

} // namespace vu
