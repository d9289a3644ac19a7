#pragma once

#include "platform/ui/Geometry.h"

#include <optional>

namespace platform {

// What part of a page becomes the PDF; the whole page when none.
struct PDFConfiguration {
    std::optional<Rect> rect;
};

} // namespace platform
