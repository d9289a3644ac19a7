#pragma once

#include "platform/foundation/Value.h"
#include "platform/ui/Geometry.h"

#include <cstdint>
#include <optional>
#include <span>

namespace platform {
class Image;
}

namespace vu {

// Pictures the search engines store or send, made to fit a square of `limit` points: engine
// icons (50) and pictures for the reverse image search (400).

// The size a picture is redrawn at to fit: the longer side becomes the limit, the other
// shrinks in proportion (rounded down); nothing for a picture that fits already.
std::optional<platform::Size> fittingSize(platform::Size, double limit);

// A PNG, JPEG, GIF or ICO picture (a favicon) fitted and encoded as PNG; nothing when the
// bytes are no picture.
std::optional<platform::Data> pngFittingIn(std::span<const std::uint8_t> encoded, double limit);
std::optional<platform::Data> pngFittingIn(const platform::Image&, double limit);
std::optional<platform::Data> jpegFittingIn(const platform::Image&, double limit, double quality);

} // namespace vu
