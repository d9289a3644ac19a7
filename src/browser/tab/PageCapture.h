#pragma once

#include "platform/ui/Geometry.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace vu {

// The arithmetic of capturing a whole page in slices and of the square thumbnail.

// How a whole page of content size W × H is captured: at full resolution (the engine's own
// snapshot width and scale 2) when asked and when the estimate W × H × 32 bytes is below
// 1 MiB or fits in the physical memory less 256 MiB; else at half width and scale 1.
struct WholePagePlan {
    bool fullResolution { true };
    double outputScale { 2 };
    platform::Size canvas;
    // Half the view's width at reduced resolution.
    std::optional<double> snapshotWidth;
};
WholePagePlan planWholePage(platform::Size content, double viewWidth, bool fullResolutionRequested, std::uint64_t physicalMemoryBytes);

// The most slices a capture takes: a page taller than this many steps is cut off below.
inline constexpr std::size_t kMaximumSlices = 1000;

// The offsets the page is scrolled to for its slices: 0, then on by floor(2h/3) (at least 1
// point), up to the first offset at or past the content height, at most kMaximumSlices.
std::vector<double> sliceOffsets(double contentHeight, double viewHeight);

// Where each slice is drawn in the stitched image: the first at 0, each next one lower by
// floor(2/3 of the height of the slice before it).
std::vector<double> slicePositions(const std::vector<double>& sliceHeights);

// The two offsets of a square thumbnail when the view is wider than tall: the first keeps the
// present offset when the square fits below it, else the last square of the page; the second
// lies lower by w − h.
std::pair<double, double> thumbnailOffsets(double contentHeight, double viewWidth, double viewHeight, double offsetY);

} // namespace vu
