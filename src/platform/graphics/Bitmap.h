#pragma once

#include "platform/foundation/Error.h"
#include "platform/ui/Geometry.h"

#include <cstdint>
#include <memory>

namespace platform {

// A premultiplied 32-bit RGBA picture in memory: what decoding gives, drawing fills and
// encoding reads. Its size in points is its pixel size divided by its scale. Movable, not
// copyable; share it through shared_ptr.
class Bitmap {
public:
    // Pictures beyond this many pixels a side are refused rather than allocated: a hostile
    // header can name any size.
    static constexpr int kMaximumSide = 16384;

    // One pixel, components 0 to 255, not premultiplied.
    struct Pixel {
        std::uint8_t red { 0 };
        std::uint8_t green { 0 };
        std::uint8_t blue { 0 };
        std::uint8_t alpha { 0 };
        bool operator==(const Pixel&) const = default;
    };

    // A transparent bitmap (opaque: black, and alpha is ignored when drawn into) of that many
    // pixels. Fails for an empty or oversized picture, or when memory runs out.
    static Expected<std::unique_ptr<Bitmap>> create(int pixelWidth, int pixelHeight, double scale = 1, bool opaque = false);
    // A bitmap of a size in points at a scale, its pixel size rounded up.
    static Expected<std::unique_ptr<Bitmap>> create(Size, double scale = 1, bool opaque = false);

    ~Bitmap();
    Bitmap(Bitmap&&) noexcept;
    Bitmap& operator=(Bitmap&&) noexcept;

    int pixelWidth() const;
    int pixelHeight() const;
    double scale() const { return m_scale; }
    Size size() const { return { pixelWidth() / m_scale, pixelHeight() / m_scale }; }
    bool isOpaque() const { return m_opaque; }

    Pixel pixel(int x, int y) const;
    void setPixel(int x, int y, Pixel);
    // Whether any pixel is not fully transparent (for an opaque bitmap: not black).
    bool hasContent() const;

    // The backend's own handle (a cairo image surface), for the graphics code only.
    void* nativeSurface() const;

private:
    struct Surface;
    Bitmap(std::unique_ptr<Surface>, double scale, bool opaque);

    std::unique_ptr<Surface> m_surface;
    double m_scale { 1 };
    bool m_opaque { false };
};

} // namespace platform
