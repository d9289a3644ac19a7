#pragma once

#include "platform/foundation/Error.h"

#include <cstdint>
#include <filesystem>
#include <memory>

namespace platform {

class Bitmap;

// Pictures of files for small previews. Each call reads and draws while it blocks, so callers
// run it off the main loop; the bitmaps are at scale 1, their size in points their pixels.

// The picture of an image file (PNG, JPEG, GIF or ICO) at its own size. A picture whose header
// declares more than `maximumPixels` is not decoded.
Expected<std::shared_ptr<Bitmap>> previewOfImageFile(const std::filesystem::path&, std::uint64_t maximumPixels);
// The first page of a PDF on a white square of `side` points: centred, its shape kept, made
// smaller to fit but never larger.
Expected<std::shared_ptr<Bitmap>> previewOfPDFFile(const std::filesystem::path&, double side);
// A frame of a video at its own size: the one at `seconds` from the start, or from the middle of
// a shorter video.
Expected<std::shared_ptr<Bitmap>> previewOfVideoFile(const std::filesystem::path&, double seconds);

} // namespace platform
