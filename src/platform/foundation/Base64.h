#pragma once

#include "platform/foundation/Value.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace platform {

// Base64 with the standard letters and "=" padding, without line breaks.
std::string base64Encoded(std::span<const std::uint8_t>);
std::string base64Encoded(std::string_view bytes);
// Reads base64 whose padding is optional, skipping the white space of XML (blank, tab, CR, LF)
// anywhere; nothing for any other character or a malformed end.
std::optional<Data> base64Decoded(std::string_view text);

} // namespace platform
