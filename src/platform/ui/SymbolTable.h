#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The system symbols of this platform: each symbol name the app uses, with the icon of the
// installed icon theme that draws it, as "SymbolIcons.plist" among the resources lists them.
// Nothing for a name the table lacks.
std::optional<std::string> symbolIconName(std::string_view symbolName);

// The symbols no icon theme has, which are drawn instead: a square with a label, as the tab
// counter and the tab groups show them. "square" is empty, "<n>.square" shows n (one or two digits),
// "<letter>.square" its lower-case letter and "dot.square" a dot ("•"). Nothing for any other
// name.
std::optional<std::string> squareSymbolLabel(std::string_view symbolName);

} // namespace platform
