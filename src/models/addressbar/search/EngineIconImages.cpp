/*
 * Scales pictures down to a square limit and encodes them as PNG or JPEG. Encoded bytes are
 * decoded, and platform images rendered, into a bitmap first; both kinds then pass through the
 * same fitting step, which redraws only if a smaller size is needed. A failure in decoding,
 * drawing or encoding ends in an empty result.
 */
#include "models/addressbar/search/EngineIconImages.h"

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/ImageCodec.h"
#include "platform/graphics/ImageRendering.h"
#include "platform/ui/Image.h"

#include <cmath>

namespace vu {

namespace {

// The pixels redrawn to fit, at their own scale.
std::shared_ptr<const platform::Bitmap> fitted(std::shared_ptr<const platform::Bitmap> source, double limit)
{
    auto size = fittingSize(source->size(), limit);
    // No size means that the picture fits, so the same bitmap is shared instead of copied, and
    // small pictures are not enlarged.
    if (!size)
        return source;
    auto target = platform::Bitmap::create(*size, source->scale());
    if (!target)
        return nullptr;
    platform::GraphicsContext context(**target);
    context.drawBitmap(*source, { {}, *size });
    return std::shared_ptr<const platform::Bitmap>(std::move(*target));
}

std::shared_ptr<const platform::Bitmap> fittedPixels(const platform::Image& image, double limit)
{
    auto source = platform::bitmapForImage(image, image.scale());
    return source ? fitted(*source, limit) : nullptr;
}

std::optional<platform::Data> png(const std::shared_ptr<const platform::Bitmap>& bitmap)
{
    if (!bitmap)
        return std::nullopt;
    auto encoded = platform::encodePNG(*bitmap);
    return encoded ? std::optional(std::move(*encoded)) : std::nullopt;
}

} // namespace

std::optional<platform::Size> fittingSize(platform::Size size, double limit)
{
    if (size.width > limit) {
        // 200 by 100 with a limit of 50 is divided by 4 and becomes 50 by 25.
        double height = std::floor(size.height / (size.width / limit));
        // A tall picture can still be too high once its width fits. 100 by 400 with a limit of 50
        // first becomes 50 by 200, then is divided by 4 again: 12.5 rounds down to 12, by 50.
        if (height > limit)
            return platform::Size { std::floor(limit / (height / limit)), limit };
        return platform::Size { limit, height };
    }
    // The width fits and the height does not: 40 by 100 with a limit of 50 becomes 20 by 50.
    if (size.height > limit)
        return platform::Size { std::floor(size.width / (size.height / limit)), limit };
    return std::nullopt;
}

std::optional<platform::Data> pngFittingIn(std::span<const std::uint8_t> encoded, double limit)
{
    auto bitmap = platform::decodeImage(encoded);
    return bitmap ? png(fitted(*bitmap, limit)) : std::nullopt;
}

std::optional<platform::Data> pngFittingIn(const platform::Image& image, double limit)
{
    return png(fittedPixels(image, limit));
}

std::optional<platform::Data> jpegFittingIn(const platform::Image& image, double limit, double quality)
{
    auto bitmap = fittedPixels(image, limit);
    if (!bitmap)
        return std::nullopt;
    auto jpeg = platform::encodeJPEG(*bitmap, quality);
    return jpeg ? std::optional(std::move(*jpeg)) : std::nullopt;
}

} // namespace vu
