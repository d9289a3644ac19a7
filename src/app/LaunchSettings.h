#pragma once

#include "platform/foundation/Value.h"
#include "users/settings/NewInApp.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace platform {
class ViewController;
}

namespace vu {

class LegacySettingsHandoff;
class User;
class UserManager;

// Standard defaults that a person sets outside the app (on Linux: the command-line options) to
// log every user out or to reset sessions and settings at the next launch or return to the
// foreground. Each is cleared once it was acted on.
inline constexpr std::string_view kLogoutAllUsersKey = "logoutAllUsers";
inline constexpr std::string_view kResetAllSessionsKey = "resetAllSessions";
inline constexpr std::string_view kResetCurrentSessionsKey = "resetCurrentSessions";
inline constexpr std::string_view kResetAllSettingsKey = "resetAllSettings";
inline constexpr std::string_view kResetCurrentSettingsKey = "resetCurrentSettings";
// The memory, in MiB, past which the engine ends the web process of a page (the tab then shows
// that the page used too much memory): a standard default, read at launch. The default is the
// engine's own memory limit; 0 or less leaves pages unbounded.
inline constexpr std::string_view kWebProcessMemoryLimitKey = "webProcessMemoryLimit";
inline constexpr std::int64_t kDefaultWebProcessMemoryLimit = 3072;
// The limit in force: nothing for unbounded pages.
std::optional<std::uint32_t> webProcessMemoryLimit();

// The switches to set, as the command line gives them.
struct ResetSwitches {
    bool logoutAllUsers { false };
    bool resetAllSessions { false };
    bool resetCurrentSessions { false };
    bool resetAllSettings { false };
    bool resetCurrentSettings { false };
};

// Stores every switch that is on (true) in the standard defaults; switches that are off keep
// what is stored.
void storeResetSwitches(const ResetSwitches&);

// Converts the settings and tab sessions that older versions wrote, for every user, once per
// installation ("hasConvertedLegacySettings"). The flag is written after the last user, so an
// interrupted first run converts again.
void convertLegacySettings(UserManager&, LegacySettingsHandoff&);

// Acts on the switches that are on and clears each after its action. The resets come first: a
// reset of the logged-in users' sessions or settings after the logout would find nobody, yet
// clear its switch. A reset for all users clears its twin for the logged-in users.
void applyResetSwitches(UserManager&);

// Whether the what's-new screen is due: "knownAppVersion" is 5 or lower (or absent).
bool shouldShowNewInApp();

// Shows the what's-new screen over whatever the key window shows, its answer going to
// applyNewInAppOptions. Without a key window (or a root controller) nothing is shown and
// "knownAppVersion" stays, so the screen is offered again at the next launch.
void showNewInApp();

// Applies the answer of the what's-new screen to the administrator's settings and filters:
// each option whose value is the Boolean true, then "settingsHaveChanged". No answer (the screen
// was closed) changes nothing and posts nothing.
void applyNewInAppOptions(const std::optional<platform::Dictionary>& options, UserManager&);

} // namespace vu
