#pragma once

#include <string>
#include <string_view>

namespace vu {

// How often references are decoded. `twice`: first "&amp;", "&lt;", "&gt;" and "&quot;" over the
// whole text in that order (so "&amp;lt;" becomes "<"), then every reference again. `once`: each
// reference of the text as written, as a browser reads a page ("&amp;amp;" becomes "&amp;").
enum class HTMLEntityPasses { twice, once };

// The text with its HTML character references decoded: the named references ("&eacute;") and
// numeric ones ("&#233;", "&#xE9;") that end with ";". A pure decoder: markup in the text stays
// text, and a reference it does not know stays as written.
std::string decodingHTMLEntities(std::string_view text, HTMLEntityPasses = HTMLEntityPasses::twice);

// Whether escapingHTML writes the apostrophe as a reference: needed for single-quoted attributes,
// left out by file formats that quote with double quotes only (bookmark and history pages).
enum class HTMLApostrophe { escaped, kept };

// The text with "&", "<", ">", the double quote and the apostrophe written as references, so
// that it stands as text in an element or a quoted attribute.
std::string escapingHTML(std::string_view text, HTMLApostrophe = HTMLApostrophe::escaped);

} // namespace vu
