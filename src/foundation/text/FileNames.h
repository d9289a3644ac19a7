#pragma once

#include <string>
#include <string_view>

namespace vu {

// Any text made usable as one file-name component: ":", "/", "\", control and format
// characters, newlines, non-characters and code points Unicode 3.2 did not define are removed;
// a leading "." becomes "_" (no hidden files), "Inbox" becomes "_Inbox", and the result is cut to
// 250 characters. May be empty.
std::string sanitizedFileName(std::string_view text);

// A name that may become one component of a path in a folder the app writes to: sanitized as
// above, "Unnamed" for what is left empty (or "." or ".."), and cut to 240 bytes at a character
// boundary, so that a numbered form of it still fits the file system's 255.
std::string fileSystemName(std::string_view text);

// A name read from a file or given by a caller, kept as it is when it is one harmless path
// component (not empty, not "." or "..", no "/" or NUL, at most 255 bytes), else fileSystemName.
std::string singleComponentName(std::string_view name);

// The numbered form of a free name: "report.pdf" and 2 give "report.2.pdf", "README" gives
// "README.2"; the number goes before the last extension ("archive.tar.2.gz").
std::string numberedFileName(std::string_view name, int number);

} // namespace vu
