#include "platform/graphics/SquareSymbol.h"

#include "platform/graphics/backend/SymbolCanvas.h"

#include <algorithm>
#include <numbers>
#include <string>

namespace platform {

namespace {

// In parts of the side, as the theme's 16-pixel symbolic icons draw their frames: 2 pixels of
// stroke, 3 of corner, none of margin.
constexpr double kStrokeWidth = 2.0 / 16;
constexpr double kCornerRadius = 3.0 / 16;
constexpr std::string_view kDotLabel = "•";

void addRoundedSquare(cairo_t* cairo, double origin, double side, double radius)
{
    constexpr double quarter = std::numbers::pi / 2;
    double end = origin + side;
    cairo_new_sub_path(cairo);
    cairo_arc(cairo, end - radius, origin + radius, radius, -quarter, 0);
    cairo_arc(cairo, end - radius, end - radius, radius, 0, quarter);
    cairo_arc(cairo, origin + radius, end - radius, radius, quarter, 2 * quarter);
    cairo_arc(cairo, origin + radius, origin + radius, radius, 2 * quarter, 3 * quarter);
    cairo_close_path(cairo);
}

// The label fills the inside of the frame, one digit as large as two would be tall, and sits
// centred on its ink rather than on its baseline.
void drawLabel(cairo_t* cairo, const std::string& label, double centre, double room)
{
    cairo_select_font_face(cairo, "Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cairo, room);
    cairo_text_extents_t extents;
    cairo_text_extents(cairo, label.c_str(), &extents);
    if (extents.width <= 0 || extents.height <= 0)
        return;
    double fit = std::min(room * 0.8 / extents.width, room * 0.66 / extents.height);
    cairo_set_font_size(cairo, room * fit);
    cairo_text_extents(cairo, label.c_str(), &extents);
    cairo_move_to(cairo, centre - extents.x_bearing - extents.width / 2, centre - extents.y_bearing - extents.height / 2);
    cairo_show_text(cairo, label.c_str());
}

} // namespace

Expected<std::shared_ptr<Bitmap>> drawSquareSymbol(std::string_view label, Size size, double scale)
{
    return drawSymbolBitmap(size, scale, [label, size](cairo_t* cairo) {
        double side = std::min(size.width, size.height);
        double stroke = side * kStrokeWidth;
        // The square in the middle of a box that is not square.
        cairo_translate(cairo, (size.width - side) / 2, (size.height - side) / 2);
        cairo_set_line_width(cairo, stroke);
        addRoundedSquare(cairo, stroke / 2, side - stroke, side * kCornerRadius);
        cairo_stroke(cairo);

        double centre = side / 2;
        if (label == kDotLabel) {
            cairo_arc(cairo, centre, centre, side * 0.14, 0, 2 * std::numbers::pi);
            cairo_fill(cairo);
        } else if (!label.empty()) {
            drawLabel(cairo, std::string(label), centre, side - 2 * stroke);
        }
    });
}

} // namespace platform
