#pragma once

#include "platform/foundation/URL.h"

#include <optional>
#include <string>
#include <string_view>

namespace vu {

// Fills an address template of an "open in app" command with the page: "{%host%}", "{%path%}",
// "{%query%}", "{%specifier%}", "{%url%}", "{%title%}" and "{%selection%}" take the value
// encoded for a query, the same names between single "%" signs the raw value. A missing value
// is empty; names are matched exactly.
std::string expandAppURLTemplate(
    std::string_view pattern, const std::optional<platform::URL>& page, std::string_view title, std::string_view selection);

} // namespace vu
