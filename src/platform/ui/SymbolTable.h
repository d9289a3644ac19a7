#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The system symbols of this platform: each symbol name the app uses, with the icon of the
// installed icon theme that draws it, as "SymbolIcons.plist" among the resources lists them.
// Nothing for a name the table lacks.
std::optional<std::string> symbolIconName(std::string_view symbolName);

} // namespace platform
