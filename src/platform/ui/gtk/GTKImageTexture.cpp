#include "platform/ui/gtk/GTKImageTexture.h"

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/ImageRendering.h"
#include "platform/ui/Image.h"

#include <algorithm>
#include <cstdint>

namespace platform {

GObjectPtr<GdkTexture> textureForImage(const Image& image, const Color& templateColor, int scale)
{
    auto bitmap = bitmapForImage(image, std::max(scale, 1), templateColor);
    if (!bitmap)
        return {};
    auto& pixels = **bitmap;
    int width = pixels.pixelWidth();
    int height = pixels.pixelHeight();
    auto size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
    auto* bytes = static_cast<std::uint8_t*>(g_malloc(size));
    for (int y = 0; y < height; ++y) {
        auto* row = bytes + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) * 4;
        for (int x = 0; x < width; ++x) {
            auto pixel = pixels.pixel(x, y);
            row[x * 4] = pixel.red;
            row[x * 4 + 1] = pixel.green;
            row[x * 4 + 2] = pixel.blue;
            row[x * 4 + 3] = pixel.alpha;
        }
    }
    GBytesPtr data(g_bytes_new_take(bytes, size));
    return GObjectPtr<GdkTexture>::adopt(
        gdk_memory_texture_new(width, height, GDK_MEMORY_R8G8B8A8, data.get(), static_cast<gsize>(width) * 4));
}

} // namespace platform
