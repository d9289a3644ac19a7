/*
 * Pure calculations for page captures, with no state and no view touched: the plan sets scale and
 * canvas, the offsets say where to scroll for each slice, and the positions say where to draw it.
 */
#include "browser/tab/PageCapture.h"

#include <algorithm>
#include <cmath>

namespace vu {

namespace {

constexpr double kMiB = 1024.0 * 1024.0;
constexpr double kBytesPerPoint = 4 * 2 * 4;
constexpr std::uint64_t kReservedMiB = 256;

} // namespace

WholePagePlan planWholePage(platform::Size content, double viewWidth, bool fullResolutionRequested, std::uint64_t physicalMemoryBytes)
{
    bool full = false;
    if (fullResolutionRequested) {
        // A page of 1000 × 10000 points comes to 305 MiB, so full resolution needs at least 561
        // MiB of physical memory.
        double estimate = content.width * content.height * kBytesPerPoint;
        auto estimateMiB = static_cast<std::uint64_t>(estimate / kMiB);
        auto memoryMiB = static_cast<std::uint64_t>(static_cast<double>(physicalMemoryBytes) / kMiB);
        // The first memory test keeps the unsigned subtraction from wrapping round to a huge
        // value.
        full = estimate < kMiB || (memoryMiB >= kReservedMiB && memoryMiB - kReservedMiB >= estimateMiB);
    }
    if (full)
        return { true, 2, content, std::nullopt };
    return { false, 1, { content.width * 0.5, content.height * 0.5 }, viewWidth * 0.5 };
}

std::vector<double> sliceOffsets(double contentHeight, double viewHeight)
{
    // A view under two points would not move the page on: every step is at least a point.
    double step = std::max(1.0, std::floor(2 * viewHeight / 3));
    std::vector<double> offsets;
    for (double y = 0; y < contentHeight && offsets.size() < kMaximumSlices; y += step)
        offsets.push_back(y);
    return offsets;
}

std::vector<double> slicePositions(const std::vector<double>& sliceHeights)
{
    std::vector<double> positions;
    double y = 0;
    for (double height : sliceHeights) {
        positions.push_back(y);
        // Same two-thirds step as sliceOffsets(), so overlapping slices line up: heights of 600
        // are drawn at 0, 400, 800.
        y += std::floor(2 * height / 3);
    }
    return positions;
}

std::pair<double, double> thumbnailOffsets(double contentHeight, double viewWidth, double viewHeight, double offsetY)
{
    // For 2000 points of content in an 800 × 600 view, offset 300 gives 300 and 500; offset 1500
    // gives 1200 and 1400.
    double first = contentHeight >= viewWidth + offsetY ? offsetY : std::max(contentHeight - viewWidth, 0.0);
    return { first, first + viewWidth - viewHeight };
}

} // namespace vu
