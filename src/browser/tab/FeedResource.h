#pragma once

#include <optional>
#include <string_view>

namespace platform {
class URL;
}

namespace vu {

// Whether a response is a news feed that the tab's feed page shows: an RSS, RDF or Atom MIME
// type or file extension; or an XML answer (or one the engine cannot show, served as HTML or
// as bytes) at an address that looks like a feed's ("feeds." hosts, "rss." or "/feed/" in
// the path and query).
bool isFeedResource(const platform::URL&, std::optional<std::string_view> mimeType, bool canShowMIMEType);

} // namespace vu
