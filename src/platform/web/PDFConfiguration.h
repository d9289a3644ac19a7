#pragma once

#include "platform/ui/Geometry.h"

#include <optional>

namespace platform {

// What part of a page becomes the PDF; the whole page when none.
struct PDFConfiguration {
    std::optional<Rect> rect;
    // Printed on pages of this size (points) instead of the engine's own layout.
    std::optional<Size> paperSize;
};

} // namespace platform
