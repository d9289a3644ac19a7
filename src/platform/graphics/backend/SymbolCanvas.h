#pragma once

#include "platform/foundation/Error.h"
#include "platform/ui/Geometry.h"

#include <cairo.h>

#include <functional>
#include <memory>

namespace platform {

class Bitmap;

// The canvas of the symbols drawn here rather than taken from an icon theme: a transparent bitmap
// of the size, drawn in points with black, so that the symbol tints like the theme's.
Expected<std::shared_ptr<Bitmap>> drawSymbolBitmap(Size, double scale, const std::function<void(cairo_t*)>& draw);

} // namespace platform
