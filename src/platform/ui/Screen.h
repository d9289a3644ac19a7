#pragma once

#include <functional>
#include <memory>

namespace platform {

class Image;
class View;

// The display the windows are shown on, as far as drawing needs it. Headless the scale is 1;
// a presenter sets its monitor's scale, and a test the scale it wants.
class Screen {
public:
    static double mainScale();
    static void setMainScale(double);

    // A picture of a view as it looks, at a scale. Headless the picture has the view's size
    // and no pixels; a presenter that draws the views installs its renderer.
    using SnapshotRenderer = std::function<std::shared_ptr<Image>(View&, double scale)>;
    static std::shared_ptr<Image> snapshot(View&, double scale);
    static void setSnapshotRenderer(SnapshotRenderer);
};

} // namespace platform
