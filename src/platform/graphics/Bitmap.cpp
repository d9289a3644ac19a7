/*
 * Holds a picture in a cairo image surface and gives access to it in two ways: drawing code takes
 * nativeSurface and works in points, while pixel and setPixel address the stored pixels directly.
 * Both create functions refuse bad sizes, and the one taking points ends in the one taking pixels.
 * Cairo stores colours premultiplied, so reads divide by alpha and writes multiply by it. Direct
 * access flushes the surface first, and writing marks it dirty afterwards, so that cairo and the
 * memory agree.
 */
#include "platform/graphics/Bitmap.h"

#include "platform/graphics/backend/CairoSurface.h"

#include <cairo.h>

#include <cassert>
#include <cmath>

namespace platform {


struct Bitmap::Surface {
    cairo_surface_t* surface { nullptr };
    ~Surface()
    {
        if (surface)
            cairo_surface_destroy(surface);
    }
};

Bitmap::Bitmap(std::unique_ptr<Surface> surface, double scale, bool opaque)
    : m_surface(std::move(surface))
    , m_scale(scale)
    , m_opaque(opaque)
{
}

// Defined here because the header only declares Surface, and unique_ptr needs the whole type to
// delete it. A moved-from bitmap has no surface, so its pixel methods must not be called.
Bitmap::~Bitmap() = default;
Bitmap::Bitmap(Bitmap&&) noexcept = default;
Bitmap& Bitmap::operator=(Bitmap&&) noexcept = default;

Expected<std::unique_ptr<Bitmap>> Bitmap::create(int pixelWidth, int pixelHeight, double scale, bool opaque)
{
    // Written as a negated comparison so that a NaN scale is refused too.
    if (pixelWidth <= 0 || pixelHeight <= 0 || pixelWidth > kMaximumSide || pixelHeight > kMaximumSide || !(scale > 0))
        return unexpectedError("Graphics", 1, "no bitmap can be made of that size");
    auto surface = std::make_unique<Surface>();
    surface->surface = createImageSurface(opaque ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32, pixelWidth, pixelHeight);
    if (cairo_surface_status(surface->surface) != CAIRO_STATUS_SUCCESS)
        return unexpectedError("Graphics", 2, cairo_status_to_string(cairo_surface_status(surface->surface)));
    cairo_surface_set_device_scale(surface->surface, scale, scale);
    return std::unique_ptr<Bitmap>(new Bitmap(std::move(surface), scale, opaque));
}

Expected<std::unique_ptr<Bitmap>> Bitmap::create(Size size, double scale, bool opaque)
{
    if (!(size.width > 0) || !(size.height > 0) || !(scale > 0) || size.width * scale > kMaximumSide
        || size.height * scale > kMaximumSide)
        return unexpectedError("Graphics", 1, "no bitmap can be made of that size");
    // The small subtraction absorbs rounding noise: 100 points at scale 1.1 multiply to slightly
    // over 110, which would otherwise round up to 111 pixels.
    return create(static_cast<int>(std::ceil(size.width * scale - 1e-9)), static_cast<int>(std::ceil(size.height * scale - 1e-9)),
        scale, opaque);
}

int Bitmap::pixelWidth() const
{
    return cairo_image_surface_get_width(m_surface->surface);
}

int Bitmap::pixelHeight() const
{
    return cairo_image_surface_get_height(m_surface->surface);
}

void* Bitmap::nativeSurface() const
{
    return m_surface->surface;
}

Bitmap::Pixel Bitmap::pixel(int x, int y) const
{
    assert(x >= 0 && y >= 0 && x < pixelWidth() && y < pixelHeight() && "pixel outside the bitmap");
    cairo_surface_flush(m_surface->surface);
    auto* row = cairo_image_surface_get_data(m_surface->surface) + y * cairo_image_surface_get_stride(m_surface->surface);
    auto value = reinterpret_cast<const std::uint32_t*>(row)[x];
    std::uint8_t alpha = m_opaque ? 255 : static_cast<std::uint8_t>(value >> 24);
    // Adding half of alpha rounds to nearest: a stored 64 at alpha 128 gives (64 * 255 + 64) / 128
    // = 128. The cap covers a stored component larger than its alpha.
    auto unpremultiply = [&](std::uint32_t component) {
        component &= 0xff;
        if (alpha == 0)
            return std::uint8_t { 0 };
        return static_cast<std::uint8_t>(std::min<std::uint32_t>(255, (component * 255 + alpha / 2) / alpha));
    };
    return { unpremultiply(value >> 16), unpremultiply(value >> 8), unpremultiply(value), alpha };
}

void Bitmap::setPixel(int x, int y, Pixel pixel)
{
    assert(x >= 0 && y >= 0 && x < pixelWidth() && y < pixelHeight() && "pixel outside the bitmap");
    cairo_surface_flush(m_surface->surface);
    auto* row = cairo_image_surface_get_data(m_surface->surface) + y * cairo_image_surface_get_stride(m_surface->surface);
    std::uint32_t alpha = m_opaque ? 255 : pixel.alpha;
    auto premultiply = [&](std::uint32_t component) { return (component * alpha + 127) / 255; };
    reinterpret_cast<std::uint32_t*>(row)[x]
        = (alpha << 24) | (premultiply(pixel.red) << 16) | (premultiply(pixel.green) << 8) | premultiply(pixel.blue);
    cairo_surface_mark_dirty(m_surface->surface);
}

bool Bitmap::hasContent() const
{
    cairo_surface_flush(m_surface->surface);
    auto* data = cairo_image_surface_get_data(m_surface->surface);
    auto stride = cairo_image_surface_get_stride(m_surface->surface);
    // An opaque surface leaves its top byte unused, so only the colour bits count there; otherwise
    // alpha alone decides.
    std::uint32_t mask = m_opaque ? 0x00ffffff : 0xff000000;
    for (int y = 0; y < pixelHeight(); ++y) {
        auto* row = reinterpret_cast<const std::uint32_t*>(data + y * stride);
        for (int x = 0; x < pixelWidth(); ++x) {
            if (row[x] & mask)
                return true;
        }
    }
    return false;
}

} // namespace platform
