#pragma once

#include <string>
#include <string_view>

namespace vu {

// The text with its HTML character references decoded: first "&amp;", "&lt;", "&gt;" and
// "&quot;" over the whole text in that order (so "&amp;lt;" becomes "<"), then every other named
// reference ("&eacute;") and numeric one ("&#233;", "&#xE9;") that ends with ";". A pure decoder:
// markup in the text stays text, and a reference it does not know stays as written.
std::string decodingHTMLEntities(std::string_view text);

// The text with "&", "<", ">", the double quote and the apostrophe written as references, so
// that it stands as text in an element or a quoted attribute.
std::string escapingHTML(std::string_view text);

} // namespace vu
