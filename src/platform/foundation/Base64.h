#pragma once

#include "platform/foundation/Value.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace platform {

// Standard Base64 (RFC 4648, "+" and "/", padded with "="), without line breaks.
std::string base64Encoded(std::span<const std::uint8_t>);
std::string base64Encoded(std::string_view);

// Where a decoder meets white space: skipped (property lists wrap their data) or refused.
enum class Base64Spaces { skipped, refused };

// The bytes of Base64 text, the padding optional; nothing for any other character, for white space
// that is refused, or for a text that ends inside a byte.
std::optional<Data> base64Decoded(std::string_view, Base64Spaces = Base64Spaces::refused);

} // namespace platform
