#pragma once

#include <string>
#include <string_view>

namespace vu {

// Any text made usable as one file-name component: ":", "/", "\", control and format
// characters, newlines, non-characters and code points Unicode 3.2 did not define are removed;
// a leading "." becomes "_" (no hidden files), "Inbox" becomes "_Inbox", and the result is cut to
// 250 characters. May be empty.
std::string sanitizedFileName(std::string_view text);

} // namespace vu
