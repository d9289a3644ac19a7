#pragma once

#include <string>
#include <string_view>

namespace platform {

// Text from outside (a command-line argument, a path) made safe to echo on a terminal: control
// characters (C0, DEL and C1, where escape sequences start) and bytes that are not UTF-8 are
// written as "\xNN" (and a backslash as "\\"), so the text cannot move the cursor, clear the
// screen or retitle the window. Printable text, UTF-8 included, stays as it is.
std::string terminalSafe(std::string_view);

} // namespace platform
