#include "platform/graphics/backend/CairoSurface.h"

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace platform {

namespace {

constexpr std::size_t kHugePageSize = 2 * 1024 * 1024;
// Below this a picture takes cairo's own memory.
constexpr std::size_t kLargePicture = 4 * 1024 * 1024;

// Anonymous memory, zeroed by the system, handed to the surface that draws into it.
struct Mapping {
    void* address { nullptr };
    std::size_t length { 0 };

    ~Mapping()
    {
        if (address)
            munmap(address, length);
    }
};

cairo_user_data_key_t mappingKey;

} // namespace

cairo_surface_t* createImageSurface(cairo_format_t format, int width, int height)
{
    int stride = cairo_format_stride_for_width(format, width);
    if (width <= 0 || height <= 0 || stride <= 0)
        return cairo_image_surface_create(format, width, height);
    std::size_t bytes = static_cast<std::size_t>(stride) * static_cast<std::size_t>(height);
    if (bytes < kLargePicture)
        return cairo_image_surface_create(format, width, height);

    // One huge page more than needed, so the pixels can start on a huge-page boundary.
    auto mapping = std::make_unique<Mapping>();
    mapping->length = bytes + kHugePageSize;
    mapping->address = mmap(nullptr, mapping->length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping->address == MAP_FAILED) {
        mapping->address = nullptr;
        mapping->length = 0;
        return cairo_image_surface_create(format, width, height);
    }
    auto start = (reinterpret_cast<std::uintptr_t>(mapping->address) + kHugePageSize - 1) & ~(kHugePageSize - 1);
    auto* pixels = reinterpret_cast<unsigned char*>(start);
    // Only advice: without huge pages the memory is still good.
    madvise(pixels, bytes, MADV_HUGEPAGE);
    auto* surface = cairo_image_surface_create_for_data(pixels, format, width, height, stride);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS)
        return surface;
    if (cairo_surface_set_user_data(surface, &mappingKey, mapping.get(), [](void* data) { std::unique_ptr<Mapping>(static_cast<Mapping*>(data)); })
        != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return cairo_image_surface_create(format, width, height);
    }
    mapping.release();
    return surface;
}

} // namespace platform
