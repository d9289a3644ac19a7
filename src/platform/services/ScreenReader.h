#pragma once

#include <memory>
#include <string_view>

namespace platform {

// Whether the desktop's screen reader runs, as the accessibility bus's status tells it
// ("ScreenReaderEnabled" of "org.a11y.Status", owned by "org.a11y.Bus" on the session bus). A
// change is posted on the main loop as kScreenReaderStatusDidChangeNotification with
// {"running": Bool}. Without a session bus, or without the accessibility bus, none runs.
class ScreenReader {
public:
    static constexpr std::string_view kScreenReaderStatusDidChangeNotification = "voiceOverStatusChanged";

    static ScreenReader& shared();
    // A watcher of its own; the app uses the shared one.
    ScreenReader();
    ~ScreenReader();
    ScreenReader(const ScreenReader&) = delete;
    ScreenReader& operator=(const ScreenReader&) = delete;

    bool isRunning() const;
    // Reads the status and listens for its changes from now on, off the main thread: a reader
    // found running is told as a change, as later changes are. Again does nothing.
    void startWatching();

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace platform
