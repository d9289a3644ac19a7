#pragma once

#include <string>
#include <string_view>

namespace vu {

// A text made fit to stand as one value in a URL query: percent-encoded except for the query's
// characters, of which "&" and "=" (which would end the value) and "+" (which servers read as a
// space: "C++" would arrive as "C  ") are encoded too.
std::string encodedQueryValue(std::string_view);

} // namespace vu
