#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"

#include <memory>
#include <vector>

namespace platform {

class Bitmap;

// Draws into a bitmap, in points (the bitmap's scale maps them to pixels). Paths are built
// with moveTo, lineTo, addArc and addEllipse, then stroked or filled. The context borrows
// the bitmap, which must outlive it.
class GraphicsContext {
public:
    enum class LineCap { Butt, Round, Square };

    explicit GraphicsContext(Bitmap&);
    ~GraphicsContext();
    GraphicsContext(const GraphicsContext&) = delete;
    GraphicsContext& operator=(const GraphicsContext&) = delete;

    void setFillColor(const Color&);
    void setStrokeColor(const Color&);
    void setLineWidth(double);
    void setLineCap(LineCap);
    // Dash lengths alternate on and off; an empty list draws solid lines.
    void setLineDash(std::vector<double> lengths, double phase);
    // Opacity applied on top of the colours' own alpha, 0 to 1.
    void setAlpha(double);
    // Off: images are drawn with the nearest pixel and edges are not smoothed (pixel art
    // enlarged without blur).
    void setSmoothing(bool);

    void fillRect(const Rect&);
    void clear(const Rect&);

    void moveTo(Point);
    void lineTo(Point);
    // An arc around the centre from one angle to another, in radians measured clockwise from
    // the positive x axis (y grows downwards); clockwise says which way it turns.
    void addArc(Point center, double radius, double startAngle, double endAngle, bool clockwise = true);
    void addEllipse(const Rect&);
    void strokePath();
    void fillPath();

    // Later drawing stays inside the rectangle (and any earlier clip).
    void clip(const Rect&);
    // Draws the bitmap scaled into the rectangle.
    void drawBitmap(const Bitmap&, const Rect& into);

private:
    void applyColor(const Color&);

    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace platform
