/*
 * Plain value types for layout: points, sizes, insets and rectangles, plus the index path that
 * orders rows. Rect stores an origin and a size and derives its edges from them, and its tests
 * treat the right and bottom edges as outside.
 */
#pragma once

#include <algorithm>
#include <compare>

namespace platform {

// Points in a view's coordinate space; y grows downwards, as on screen.
struct Point {
    double x { 0 };
    double y { 0 };
    bool operator==(const Point&) const = default;
};

struct Size {
    double width { 0 };
    double height { 0 };
    bool operator==(const Size&) const = default;
};

struct EdgeInsets {
    double top { 0 };
    double left { 0 };
    double bottom { 0 };
    double right { 0 };
    bool operator==(const EdgeInsets&) const = default;
};

struct Rect {
    Point origin;
    Size size;

    double minX() const { return origin.x; }
    double minY() const { return origin.y; }
    double maxX() const { return origin.x + size.width; }
    double maxY() const { return origin.y + size.height; }
    double midX() const { return origin.x + size.width / 2; }
    double midY() const { return origin.y + size.height / 2; }
    double width() const { return size.width; }
    double height() const { return size.height; }
    // A negative width or height counts as empty, like zero.
    bool isEmpty() const { return size.width <= 0 || size.height <= 0; }

    bool contains(Point point) const
    {
        // The far edges are excluded so that adjoining frames never both claim a point: with rows
        // at 0 to 44 and 44 to 88, y = 44 belongs to the second alone.
        return point.x >= minX() && point.x < maxX() && point.y >= minY() && point.y < maxY();
    }
    bool intersects(const Rect& other) const
    {
        // Strict comparisons mean rectangles that merely share an edge do not intersect.
        return !isEmpty() && !other.isEmpty() && minX() < other.maxX() && other.minX() < maxX()
            && minY() < other.maxY() && other.minY() < maxY();
    }
    Rect inset(const EdgeInsets& insets) const
    {
        // The size stops at zero but the origin still moves: a width of 10 with 8 on either side
        // becomes 0, starting 8 further right. Negative insets enlarge the rectangle.
        return { { origin.x + insets.left, origin.y + insets.top },
            { std::max(0.0, size.width - insets.left - insets.right),
                std::max(0.0, size.height - insets.top - insets.bottom) } };
    }

    bool operator==(const Rect&) const = default;
};

// A row (or item) of a section in a table or collection view. Ordered by section, then row.
struct IndexPath {
    // Declared before row because the defaulted comparison goes through members in declaration
    // order: section 0, row 9 sorts before section 1, row 0.
    int section { 0 };
    int row { 0 };

    int item() const { return row; }
    auto operator<=>(const IndexPath&) const = default;
};

} // namespace platform
