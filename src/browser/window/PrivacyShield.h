#pragma once

#include <memory>
#include <optional>
#include <string_view>

namespace platform {
class View;
}

namespace vu {

class User;

// The cover a pane lays over its content: for the snapshot the task switcher takes when the
// window goes to the background, and until the user has authenticated again on the way back.
// Its look comes from the app-wide task-switcher setting of normal or private mode.
class PrivacyShield {
public:
    // The looks by their stored values.
    enum Mode : int { none = 0, blur = 1, white = 2, black = 3 };

    static constexpr std::string_view kNormalModeKey = "taskSwitcherScreenshotNormalMode";
    static constexpr std::string_view kSymbolName = "eye.slash";

    // The look for the user now; nothing when no shield is to be raised. A forced shield is
    // always raised: an unusable normal-mode value and "none" give the blur then.
    static std::optional<int> modeFor(User&, bool force);

    // A new shield of that look over the host: its top subview, pinned to its edges.
    static std::shared_ptr<platform::View> raise(platform::View& host, int mode);
};

} // namespace vu
