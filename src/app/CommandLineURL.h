#pragma once

#include "platform/foundation/URL.h"

#include <optional>
#include <string_view>

namespace vu {

// The page a command-line argument names: a path to an existing file or folder is its file
// URL, a URL with a scheme ("https://…", "about:blank") is itself, and anything else is taken
// as a host and path to reach over HTTPS ("example.org/a" is "https://example.org/a").
// Nothing when the argument is none of these.
std::optional<platform::URL> urlFromCommandLineArgument(std::string_view argument);

} // namespace vu
