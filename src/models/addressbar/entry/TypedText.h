#pragma once

#include "platform/foundation/URL.h"

#include <optional>
#include <string_view>

namespace vu {

// What the text confirmed in the address entry means, before the entry searches it.

// The text without white space and line breaks at either end.
std::string_view trimmedTypedText(std::string_view);

// "log:start" and "log:stop", exactly so, switch the in-memory log on and off.
enum class LogCommand { start, stop };
std::optional<LogCommand> typedLogCommand(std::string_view trimmed);

// A URL that can be opened: it has a scheme, and a web address also a host.
bool isOpenableAddress(const platform::URL&);

// The address a trimmed text opens, or nothing when it is to be searched:
// - a text with a scheme the browser opens ("http:", "https:", "file:", "data:", "about:",
//   "javascript:", "quickstarter:"), its spaces written "%20";
// - another text that is a URL with "://", or with a "mailto:", "tel:" or app scheme (a mail
//   address without ":" or "/" is not tried);
// - a host with a numeric port ("localhost:3000", "10.0.0.1:8080"), opened over http;
// - a text with a dot and no space that is no "word:rest" text ("example.com/a",
//   "ann@example.com"), opened over http.
// Other "word:rest" texts ("site:example.com", "define:x"), host names without a dot and texts
// with spaces are searched.
std::optional<platform::URL> typedAddress(std::string_view trimmed);

} // namespace vu
