#pragma once

#include "platform/foundation/Error.h"
#include "platform/ui/Geometry.h"

#include <memory>
#include <string_view>

namespace platform {

class Bitmap;

// Draws a symbol that no icon theme has: a rounded square with a short label in it, centred (the
// count of tabs, a letter; "•" is a dot; an empty label leaves the square empty). Black on
// transparent, in the stroke weight of the theme's symbolic icons, so that it tints like them.
Expected<std::shared_ptr<Bitmap>> drawSquareSymbol(std::string_view label, Size, double scale);

} // namespace platform
