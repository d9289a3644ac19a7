/*
 * Shrinks images to fit a square limit and encodes them as PNG or JPEG. Encoded input is decoded
 * first and then takes the same path as an image: fit, render to a bitmap, encode. A failure to
 * decode, render or encode gives nothing.
 */
#include "addressbar/search/EngineIconImages.h"

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/ImageCodec.h"
#include "platform/graphics/ImageRendering.h"
#include "platform/ui/Image.h"
#include "ui/controls/ImageRoutines.h"

#include <cmath>

namespace vu {

namespace {

std::shared_ptr<platform::Image> fitted(const platform::Image& image, double limit)
{
    auto shared = std::make_shared<platform::Image>(image);
    auto size = fittingSize(image.size(), limit);
    return size ? scaledImage(shared, *size, std::nullopt, false, true) : shared;
}

std::shared_ptr<const platform::Bitmap> pixels(const platform::Image& image)
{
    // Rendered at the image's own scale; a failure becomes null, which the callers test before
    // encoding.
    auto bitmap = platform::bitmapForImage(image, image.scale());
    return bitmap ? *bitmap : nullptr;
}

} // namespace

std::optional<platform::Size> fittingSize(platform::Size size, double limit)
{
    if (size.width > limit) {
        // Width is fitted first, and height again if it is still too large. With limit 50, 200x100
        // gives 50x25, while 100x300 gives a height of 150 and so ends as 16x50.
        double height = std::floor(size.height / (size.width / limit));
        if (height > limit)
            return platform::Size { std::floor(limit / (height / limit)), limit };
        return platform::Size { limit, height };
    }
    if (size.height > limit)
        return platform::Size { std::floor(size.width / (size.height / limit)), limit };
    // Already within the limit: no size means the image is kept as it is, never enlarged.
    return std::nullopt;
}

std::optional<platform::Data> pngFittingIn(std::span<const std::uint8_t> encoded, double limit)
{
    auto bitmap = platform::decodeImage(encoded);
    if (!bitmap)
        return std::nullopt;
    return pngFittingIn(*platform::imageFromBitmap(*bitmap), limit);
}

std::optional<platform::Data> pngFittingIn(const platform::Image& image, double limit)
{
    auto bitmap = pixels(*fitted(image, limit));
    if (!bitmap)
        return std::nullopt;
    auto png = platform::encodePNG(*bitmap);
    return png ? std::optional(std::move(*png)) : std::nullopt;
}

std::optional<platform::Data> jpegFittingIn(const platform::Image& image, double limit, double quality)
{
    auto bitmap = pixels(*fitted(image, limit));
    if (!bitmap)
        return std::nullopt;
    auto jpeg = platform::encodeJPEG(*bitmap, quality);
    return jpeg ? std::optional(std::move(*jpeg)) : std::nullopt;
}

} // namespace vu
