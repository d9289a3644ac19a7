#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vu {

// A page title shortened for a window's title: the part before the first separator (":", ",",
// "|", ";", "@", "/", "_", "!", "?", "#", "-" and their dash look-alikes), cut back to the last
// word boundary within `maximumLength` characters, without dots at either end. A title without
// any blank that is too long keeps its first `maximumLength` characters followed by "…".
std::string shortTitle(std::size_t maximumLength, std::string_view text);

} // namespace vu
