#pragma once

#include "foundation/url/WebURL.h"
#include "platform/foundation/Value.h"
#include "platform/net/URLRequest.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vu {

// Searching the web for pictures like a given one, with an outside reverse image search
// service: by uploading the picture, or by the address of a picture of a page. Both only
// build what a tab then loads.

// The multipart form that uploads a JPEG picture as the one field "encoded_image".
platform::Data multipartImageBody(std::string_view boundary, std::span<const std::uint8_t> jpeg);
// The form's boundary: the current time in seconds since 2001, in its shortest decimal form.
std::string imageUploadBoundary();
// The POST of the form to the service's upload address.
std::optional<platform::URLRequest> imageUploadRequest(std::span<const std::uint8_t> jpeg);

// The service's page for the picture at that address (the address encoded as one query
// value); nothing without an address.
std::optional<WebURL> imageSearchURL(const platform::URL*);

} // namespace vu
