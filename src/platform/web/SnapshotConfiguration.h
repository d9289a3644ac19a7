#pragma once

#include "platform/ui/Geometry.h"

#include <optional>

namespace platform {

// What part of a web view to capture and how wide the image is to be.
struct SnapshotConfiguration {
    // In the web view's coordinates; the whole view when none.
    std::optional<Rect> rect;
    // The image's width in points, its height in proportion; the rectangle's width when none.
    std::optional<double> snapshotWidth;
    bool afterScreenUpdates { true };
};

} // namespace platform
