#pragma once

#include "platform/foundation/LoadableModule.h"

#include <cairo.h>

#include <cstdint>
#include <expected>
#include <span>
#include <string>

namespace platform {

// What the SVG module ("vu-rsvg") does: it draws an SVG document. librsvg is loaded with it the
// first time a symbol is drawn that the symbol cache does not hold, so that a start whose symbols
// are all cached does not load and relocate it. Only standard and cairo types cross between the
// module and the program.
class SVGBackend {
public:
    static constexpr const char* kModuleName = "vu-rsvg";
    static constexpr const char* kEntryPoint = "vuSVGBackend";

    // The module's backend, loaded on the first call.
    static Expected<SVGBackend*> shared() { return LoadableModule::interface<SVGBackend>(kModuleName, kEntryPoint); }

    // Draws the document fitted into a `width` by `height` box (in the context's units) at the
    // context's origin; the reason when the bytes are no SVG document or do not draw.
    virtual std::expected<void, std::string> render(
        std::span<const std::uint8_t> document, cairo_t*, double width, double height) = 0;

protected:
    ~SVGBackend() = default;
};

} // namespace platform
