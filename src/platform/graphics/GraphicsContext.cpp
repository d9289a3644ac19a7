/*
 * Draws rectangles, paths and bitmaps through a cairo context made on the target bitmap's surface.
 * Cairo has a single current source, so the fill colour, stroke colour and opacity are kept in
 * State and combined just before each fill or stroke. Line settings, the clip and the path being
 * built live in the cairo context itself. Operations that need a temporary transform or operator
 * wrap it in save and restore, which do not cover the path.
 */
#include "platform/graphics/GraphicsContext.h"

#include "platform/graphics/Bitmap.h"

#include <cairo.h>

#include <algorithm>

namespace platform {

struct GraphicsContext::State {
    cairo_t* cairo { nullptr };
    Color fillColor { Color::black() };
    Color strokeColor { Color::black() };
    double alpha { 1 };
    bool smoothing { true };
    ~State()
    {
        if (cairo)
            cairo_destroy(cairo);
    }
};

GraphicsContext::GraphicsContext(Bitmap& bitmap)
    : m_state(std::make_unique<State>())
{
    m_state->cairo = cairo_create(static_cast<cairo_surface_t*>(bitmap.nativeSurface()));
    // Cairo's own default width is 2.
    cairo_set_line_width(m_state->cairo, 1);
}

GraphicsContext::~GraphicsContext() = default;

void GraphicsContext::applyColor(const Color& color)
{
    cairo_set_source_rgba(m_state->cairo, color.red(), color.green(), color.blue(), color.alpha() * m_state->alpha);
}

void GraphicsContext::setFillColor(const Color& color)
{
    m_state->fillColor = color;
}

void GraphicsContext::setStrokeColor(const Color& color)
{
    m_state->strokeColor = color;
}

void GraphicsContext::setLineWidth(double width)
{
    cairo_set_line_width(m_state->cairo, width);
}

void GraphicsContext::setLineCap(LineCap cap)
{
    switch (cap) {
    case LineCap::Butt:
        cairo_set_line_cap(m_state->cairo, CAIRO_LINE_CAP_BUTT);
        return;
    case LineCap::Round:
        cairo_set_line_cap(m_state->cairo, CAIRO_LINE_CAP_ROUND);
        return;
    case LineCap::Square:
        cairo_set_line_cap(m_state->cairo, CAIRO_LINE_CAP_SQUARE);
        return;
    }
}

void GraphicsContext::setLineDash(std::vector<double> lengths, double phase)
{
    // Cairo copies the lengths, so the vector may end with this call. A negative length, or
    // lengths that are all zero, put the context into an error state in which later drawing does
    // nothing.
    cairo_set_dash(m_state->cairo, lengths.data(), static_cast<int>(lengths.size()), phase);
}

void GraphicsContext::setAlpha(double alpha)
{
    m_state->alpha = std::clamp(alpha, 0.0, 1.0);
}

void GraphicsContext::setSmoothing(bool smoothing)
{
    m_state->smoothing = smoothing;
    cairo_set_antialias(m_state->cairo, smoothing ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
}

void GraphicsContext::fillRect(const Rect& rect)
{
    // Drops a path begun with moveTo or lineTo, which would otherwise be filled along with the
    // rectangle.
    cairo_new_path(m_state->cairo);
    cairo_rectangle(m_state->cairo, rect.minX(), rect.minY(), rect.width(), rect.height());
    applyColor(m_state->fillColor);
    cairo_fill(m_state->cairo);
}

// Clips only narrow: no method here widens them again, so a wider area needs a new context.
void GraphicsContext::clip(const Rect& rect)
{
    cairo_new_path(m_state->cairo);
    cairo_rectangle(m_state->cairo, rect.minX(), rect.minY(), rect.width(), rect.height());
    cairo_clip(m_state->cairo);
}

void GraphicsContext::clear(const Rect& rect)
{
    cairo_save(m_state->cairo);
    // This operator erases whatever the source colour is; the restore below brings normal drawing
    // back.
    cairo_set_operator(m_state->cairo, CAIRO_OPERATOR_CLEAR);
    cairo_rectangle(m_state->cairo, rect.minX(), rect.minY(), rect.width(), rect.height());
    cairo_fill(m_state->cairo);
    cairo_restore(m_state->cairo);
}

void GraphicsContext::moveTo(Point point)
{
    cairo_move_to(m_state->cairo, point.x, point.y);
}

void GraphicsContext::lineTo(Point point)
{
    cairo_line_to(m_state->cairo, point.x, point.y);
}

// With y growing downwards, rising angles turn clockwise, which is cairo_arc's direction. If the
// path already has a current point, cairo joins it to the arc's start with a line.
void GraphicsContext::addArc(Point center, double radius, double startAngle, double endAngle, bool clockwise)
{
    if (clockwise)
        cairo_arc(m_state->cairo, center.x, center.y, radius, startAngle, endAngle);
    else
        cairo_arc_negative(m_state->cairo, center.x, center.y, radius, startAngle, endAngle);
}

void GraphicsContext::addEllipse(const Rect& rect)
{
    // An empty side would give a scale of zero, which cairo treats as an error that stops the
    // context for good.
    if (rect.isEmpty())
        return;
    // Keeps cairo from drawing a line from the current point to the ellipse.
    cairo_new_sub_path(m_state->cairo);
    cairo_save(m_state->cairo);
    cairo_translate(m_state->cairo, rect.midX(), rect.midY());
    // A unit circle is stretched to the rectangle: 40 by 20 gives radii of 20 and 10. The restore
    // comes before any stroke, so the pen is not stretched with it.
    cairo_scale(m_state->cairo, rect.width() / 2, rect.height() / 2);
    cairo_arc(m_state->cairo, 0, 0, 1, 0, 2 * 3.14159265358979323846);
    cairo_restore(m_state->cairo);
}

void GraphicsContext::strokePath()
{
    applyColor(m_state->strokeColor);
    // Stroking empties the path, as filling does; to do both, build the path twice.
    cairo_stroke(m_state->cairo);
}

void GraphicsContext::fillPath()
{
    applyColor(m_state->fillColor);
    cairo_fill(m_state->cairo);
}

void GraphicsContext::drawBitmap(const Bitmap& bitmap, const Rect& into)
{
    if (into.isEmpty())
        return;
    auto* cairo = m_state->cairo;
    cairo_save(cairo);
    cairo_new_path(cairo);
    cairo_rectangle(cairo, into.minX(), into.minY(), into.width(), into.height());
    // Needed because the padded source below has no edge of its own, and painting would cover
    // everything up to the outer clip.
    cairo_clip(cairo);
    cairo_translate(cairo, into.minX(), into.minY());
    // Both sizes are in points: a bitmap of 100 by 50 pixels at scale 2 measures 50 by 25, so a
    // rectangle of 100 by 50 doubles it.
    cairo_scale(cairo, into.width() / bitmap.size().width, into.height() / bitmap.size().height);
    cairo_set_source_surface(cairo, static_cast<cairo_surface_t*>(bitmap.nativeSurface()), 0, 0);
    // The filter and the extend mode belong to the source pattern, so they are set after the
    // source.
    cairo_pattern_set_filter(cairo_get_source(cairo), m_state->smoothing ? CAIRO_FILTER_GOOD : CAIRO_FILTER_NEAREST);
    // Smoothing at the border repeats the edge pixels instead of mixing in transparency, which
    // would leave faded edges.
    cairo_pattern_set_extend(cairo_get_source(cairo), CAIRO_EXTEND_PAD);
    cairo_paint_with_alpha(cairo, m_state->alpha);
    cairo_restore(cairo);
}

} // namespace platform
