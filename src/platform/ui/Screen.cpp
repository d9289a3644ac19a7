/*
 * Keeps the process-wide display scale and the snapshot renderer, both held in function-local
 * statics that are created on first use.
 */
#include "platform/ui/Screen.h"

#include "platform/ui/Image.h"
#include "platform/ui/View.h"

namespace platform {

namespace {

double& mainScaleValue()
{
    static double scale = 1;
    return scale;
}

Screen::SnapshotRenderer& snapshotRenderer()
{
    static Screen::SnapshotRenderer renderer;
    return renderer;
}

} // namespace

double Screen::mainScale()
{
    return mainScaleValue();
}

void Screen::setMainScale(double scale)
{
    // Zero, negative and NaN scales fail this test and leave the old scale in place.
    if (scale > 0)
        mainScaleValue() = scale;
}

std::shared_ptr<Image> Screen::snapshot(View& view, double scale)
{
    // Without a renderer, or when it returns null, the image falls back to one of the view's frame
    // size.
    if (auto& renderer = snapshotRenderer()) {
        if (auto image = renderer(view, scale))
            return image;
    }
    return Image::drawn(view.frame().size, scale);
}

void Screen::setSnapshotRenderer(SnapshotRenderer renderer)
{
    snapshotRenderer() = std::move(renderer);
}

} // namespace platform
