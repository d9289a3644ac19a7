#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "platform/ui/Geometry.h"

#include <filesystem>
#include <memory>
#include <span>
#include <string_view>

namespace platform {

class Bitmap;

enum class ImageFormat { PNG, JPEG, GIF, ICO, SVG };

// The format the bytes begin like, or nothing. Only these formats are ever decoded, so a
// picture from a page never reaches a decoder the app did not choose.
std::optional<ImageFormat> sniffImageFormat(std::span<const std::uint8_t>);

// Decodes a PNG, JPEG, GIF (its first frame) or ICO (its largest picture) at the scale given.
Expected<std::shared_ptr<Bitmap>> decodeImage(std::span<const std::uint8_t>, double scale = 1);
Expected<std::shared_ptr<Bitmap>> decodeImageFile(const std::filesystem::path&, double scale = 1);
// The same at no more pixels than fit into `fittingPixels` (see fittedSize); the decoder reads
// fewer pixels where the format lets it (a JPEG at an eighth, a quarter or half of its size), so a
// small picture of a large photo costs a fraction of decoding it whole.
Expected<std::shared_ptr<Bitmap>> decodeImage(std::span<const std::uint8_t>, double scale, Size fittingPixels);
// The size a picture takes in a box: a width above the box's becomes the box's, the height
// following it (rounded down); then a height above the box's likewise. Never larger.
Size fittedSize(Size, Size box);
// Draws an SVG document at a size in points and a scale, through the SVG module (librsvg),
// which the first call loads.
Expected<std::shared_ptr<Bitmap>> renderSVG(std::span<const std::uint8_t>, Size, double scale = 1);
Expected<std::shared_ptr<Bitmap>> renderSVGFile(const std::filesystem::path&, Size, double scale = 1);

Expected<Data> encodePNG(const Bitmap&);
// Quality from 0 (smallest) to 1 (best); transparency is dropped.
Expected<Data> encodeJPEG(const Bitmap&, double quality);

} // namespace platform
