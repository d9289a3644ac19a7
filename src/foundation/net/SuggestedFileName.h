#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {
class URLResponse;
}

namespace vu {

// What a response's "Content-Disposition" header says about saving its body.

// The header's text; nothing without one and for a response that is not an HTTP response.
std::optional<std::string> contentDisposition(const platform::URLResponse&);
// Whether the header exists and contains the word anywhere, ignoring case.
bool contentDispositionContains(const platform::URLResponse&, std::string_view word);
// Plain substring tests on the whole header, as the download engine needs them.
bool isAttachment(const platform::URLResponse&);
bool hasContentDispositionFilename(const platform::URLResponse&);
// The file name the header suggests (see ContentDisposition.h), or nothing.
std::optional<std::string> contentDispositionFilename(const platform::URLResponse&);

} // namespace vu
