/*
 * Makes a bitmap, hands the caller's function a cairo context already set to opaque black, and
 * returns the result. When the bitmap cannot be made, its error is passed on and the function is
 * not called.
 */
#include "platform/graphics/backend/SymbolCanvas.h"

#include "platform/graphics/Bitmap.h"

namespace platform {

Expected<std::shared_ptr<Bitmap>> drawSymbolBitmap(Size size, double scale, const std::function<void(cairo_t*)>& draw)
{
    auto bitmap = Bitmap::create(size, scale);
    if (!bitmap)
        return std::unexpected(bitmap.error());
    auto* surface = static_cast<cairo_surface_t*>((*bitmap)->nativeSurface());
    {
        // The block destroys the context before the flush and the return.
        std::unique_ptr<cairo_t, decltype(&cairo_destroy)> context(cairo_create(surface), cairo_destroy);
        cairo_set_source_rgba(context.get(), 0, 0, 0, 1);
        draw(context.get());
    }
    cairo_surface_flush(surface);
    return std::shared_ptr<Bitmap>(std::move(*bitmap));
}

} // namespace platform
