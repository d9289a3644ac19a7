#pragma once

#include "platform/ui/Geometry.h"

#include <optional>

namespace platform {

// What part of a page becomes the PDF; the whole page when none.
struct PDFConfiguration {
    std::optional<Rect> rect;
    // Printed on pages of this size (points) instead of the engine's own layout.
    std::optional<Size> paperSize;
    // The blank border of every page, in points; the page's content lies inside it.
    EdgeInsets margins {};

    // The part of a page of that size that holds content.
    Rect printableRect(Size paper) const
    {
        return { { margins.left, margins.top },
            { paper.width - margins.left - margins.right, paper.height - margins.top - margins.bottom } };
    }
};

} // namespace platform
