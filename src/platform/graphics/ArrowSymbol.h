#pragma once

#include "platform/foundation/Error.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/SymbolTable.h"

#include <memory>

namespace platform {

class Bitmap;

// Draws an arrow that no icon theme has: one across the symbol, from the opposite corner into
// the corner it points at, its head two strokes along that corner's sides. Black on transparent,
// in the stroke weight of the theme's symbolic icons, so that it tints like them.
Expected<std::shared_ptr<Bitmap>> drawCornerArrowSymbol(SymbolCorner, Size, double scale);

} // namespace platform
