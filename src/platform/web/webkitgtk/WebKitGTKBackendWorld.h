#pragma once

#include <string_view>

namespace platform {

// The content world of the backend's own page scripts and message handlers (frame placement,
// scroll sync, editing focus, drag switch) and of its title read at a load's end: out of reach of
// the page's scripts and of the app's.
// They share this one world rather than keep one each, since every world a script runs in gives
// each frame of every page a global object of its own in the web process, with its own copies of
// the built-in objects.
inline constexpr std::string_view kBackendWorldName = "vu-backend";

} // namespace platform
