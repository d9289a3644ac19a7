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

// The corner a diagonal arrow points at: "arrow.up.left", "arrow.up.right", "arrow.down.left" and
// "arrow.down.right", which the icon theme lacks (its arrows point along the sides) and which are
// drawn instead. Nothing for any other name.
enum class SymbolCorner { UpLeft, UpRight, DownLeft, DownRight };
std::optional<SymbolCorner> cornerArrowSymbol(std::string_view symbolName);

} // namespace platform
