#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace vu {

// The interface text of a text key in the chosen interface language. Helpers that show a
// fixed text take the lookup from their caller, which passes the app's localizedString.
using LocalizedTextLookup = std::function<std::string(std::string_view key)>;

} // namespace vu
