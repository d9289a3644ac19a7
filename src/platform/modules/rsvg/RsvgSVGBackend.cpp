// The SVG module: librsvg (and the libraries it brings) is loaded with it, the first time a
// symbol is drawn that no cache holds.

#include "platform/graphics/backend/GObjectPointers.h"
#include "platform/graphics/backend/SVGBackend.h"

#include <librsvg/rsvg.h>

namespace platform {

namespace {

class RsvgSVGBackend final : public SVGBackend {
public:
    std::expected<void, std::string> render(
        std::span<const std::uint8_t> document, cairo_t* cairo, double width, double height) override
    {
        GErrorPointer error;
        GObjectPointer<RsvgHandle> handle { rsvg_handle_new_from_data(document.data(), document.size(), &error.error) };
        if (!handle.object)
            return std::unexpected(error.message());
        RsvgRectangle viewport { 0, 0, width, height };
        if (!rsvg_handle_render_document(handle.object, cairo, &viewport, &error.error))
            return std::unexpected(error.message());
        return {};
    }
};

} // namespace

} // namespace platform

extern "C" __attribute__((visibility("default"))) void* vuSVGBackend()
{
    static platform::RsvgSVGBackend s_backend;
    return static_cast<platform::SVGBackend*>(&s_backend);
}
