#pragma once

#include <string>
#include <string_view>

namespace vu {

// Replaces every occurrence of `from` in the text by `to`, left to right; a replacement is never
// searched again, so a `to` that contains `from` ends. An empty `from` changes nothing.
void replaceAll(std::string& text, std::string_view from, std::string_view to);

} // namespace vu
