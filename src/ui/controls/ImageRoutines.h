#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class Date;
class GraphicsContext;
class Image;
class View;
}

namespace vu {

class User;

// The first name that is a system symbol, else an image among the app's resources; empty
// names are skipped. Nothing when no name gives an image.
std::shared_ptr<platform::Image> firstAvailableImage(const std::vector<std::string>& names);

// The user's picture; with `keepOriginal` false a symbol picture takes the symbol weight.
// Without a picture the "person.2" symbol (else the resource of that name, else an empty
// image), without the weight.
std::shared_ptr<platform::Image> userAvatarImage(const User&, int symbolWeight, bool keepOriginal);

// The download progress ring, a template image of side 1.1 × the body text size: a full
// ring at p = 102, a ring from the top over (p − 2)% for p above 1, and at p ≤ 1 a dashed
// circle that turns on with time. `useTextWeight` draws with the weight of the body text.
std::shared_ptr<platform::Image> textImage(double p, int symbolWeight, bool useTextWeight);

// A clock face showing the date's hour and minute in the local time zone.
std::shared_ptr<platform::Image> squareTextImage(const platform::Date&);

// The image redrawn at a size (points) and scale (none: the screen's when smooth, else the
// image's own); not smooth draws the nearest pixel, for enlarging pixel art. The image itself
// when the size and scale are its own, or when it cannot be drawn.
std::shared_ptr<platform::Image> scaledImage(const std::shared_ptr<platform::Image>&, platform::Size,
    std::optional<double> scale, bool opaque, bool smooth);
// The image framed by `margin` points of white on every side, at the screen's scale.
std::shared_ptr<platform::Image> imageWithWhiteBackground(
    const std::shared_ptr<platform::Image>&, bool opaque, double margin);
// The image flattened into an opaque bitmap of its own size and scale.
std::shared_ptr<platform::Image> renderImage(const std::shared_ptr<platform::Image>&);
// Fills (0, 0, width, height) with the colour: the colour-label swatches.
void fillWithColor(platform::GraphicsContext&, const platform::Color&, double width, double height);
// A square of that side (points) filled with the colour, at the screen's scale; nothing when it
// cannot be drawn.
std::shared_ptr<platform::Image> swatchImage(const platform::Color&, double side);
// A picture of the view as shown, also while it is hidden (it stays hidden), at the screen's
// scale but at most 2.
std::shared_ptr<platform::Image> snapshotImage(platform::View&);

} // namespace vu
