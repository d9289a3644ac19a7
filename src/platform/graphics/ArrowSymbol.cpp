#include "platform/graphics/ArrowSymbol.h"

#include "platform/graphics/backend/SymbolCanvas.h"

#include <algorithm>

namespace platform {

namespace {

// In parts of the side, as the theme's 16-pixel symbolic icons draw: 2 pixels of stroke and a
// margin of 2, the head's strokes 8 long.
constexpr double kArrowStrokeWidth = 2.0 / 16;
constexpr double kArrowMargin = 2.0 / 16;
constexpr double kArrowHeadLength = 8.0 / 16;

} // namespace

Expected<std::shared_ptr<Bitmap>> drawCornerArrowSymbol(SymbolCorner corner, Size size, double scale)
{
    return drawSymbolBitmap(size, scale, [corner, size](cairo_t* cairo) {
        double side = std::min(size.width, size.height);
        // Drawn pointing up and left in a square in the middle of the box, then turned over for
        // the other corners.
        cairo_translate(cairo, size.width / 2, size.height / 2);
        bool pointsLeft = corner == SymbolCorner::UpLeft || corner == SymbolCorner::DownLeft;
        bool pointsUp = corner == SymbolCorner::UpLeft || corner == SymbolCorner::UpRight;
        cairo_scale(cairo, pointsLeft ? 1 : -1, pointsUp ? 1 : -1);
        cairo_translate(cairo, -side / 2, -side / 2);

        double stroke = side * kArrowStrokeWidth;
        double tip = side * kArrowMargin + stroke / 2;
        double end = side - tip;
        cairo_set_line_width(cairo, stroke);
        cairo_set_line_cap(cairo, CAIRO_LINE_CAP_ROUND);
        cairo_set_line_join(cairo, CAIRO_LINE_JOIN_ROUND);
        cairo_move_to(cairo, end, end);
        cairo_line_to(cairo, tip, tip);
        cairo_stroke(cairo);
        double head = tip + side * kArrowHeadLength;
        cairo_move_to(cairo, tip, head);
        cairo_line_to(cairo, tip, tip);
        cairo_line_to(cairo, head, tip);
        cairo_stroke(cairo);
    });
}

} // namespace platform
