#pragma once

#include <memory>
#include <optional>
#include <string_view>

namespace platform {

// Whether the desktop prefers a dark style, as its settings portal tells it ("color-scheme" in the
// "org.freedesktop.appearance" namespace of "org.freedesktop.portal.Settings" on the session bus:
// 1 prefers dark; 0, no preference, and 2 prefer light). A change is posted on the main loop as
// kDesktopAppearanceDidChangeNotification with {"dark": Bool}. Without a session bus or a portal
// that answers, the desktop's preference is unknown and the caller keeps its own reading.
class DesktopAppearance {
public:
    static constexpr std::string_view kDesktopAppearanceDidChangeNotification = "desktopAppearanceDidChange";

    static DesktopAppearance& shared();
    // A watcher of its own; the app uses the shared one.
    DesktopAppearance();
    ~DesktopAppearance();
    DesktopAppearance(const DesktopAppearance&) = delete;
    DesktopAppearance& operator=(const DesktopAppearance&) = delete;

    // None until the portal has answered.
    std::optional<bool> prefersDark() const;
    // Reads the preference and listens for its changes from now on, off the main thread: the
    // preference read is told as a change, as later changes are. Again does nothing.
    void startWatching();

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace platform
