/*
 * Draws images into GdkTextures, and wraps template images in a paintable of its own GObject type
 * that follows the widget's colour. A snapshot goes from snapshotSymbolic to textureInColour,
 * which calls textureForImage when the cached texture is missing or in another colour. The size
 * functions and the drawing dereference the state's image unchecked, so symbolicPaintableForImage
 * refuses a null image and fills in the state before it hands the paintable out.
 */
#include "platform/ui/gtk/GTKImageTexture.h"

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/ImageRendering.h"
#include "platform/ui/Color.h"
#include "platform/ui/Image.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

namespace platform {

namespace {

// What a symbolic paintable draws: the image, and its pixels in the last colour GTK asked for.
struct SymbolicImageState {
    std::shared_ptr<const Image> image;
    int scale { 1 };
    GdkRGBA colour {};
    GObjectPtr<GdkTexture> texture;
};

// The state lives in the instance itself: made when GLib makes the instance, ended when it finalizes.
struct SymbolicImage {
    // Has to stay first: GLib treats a pointer to the instance as a pointer to its GObject.
    GObject parent;
    SymbolicImageState state;
};

SymbolicImageState& stateOf(GdkPaintable* paintable)
{
    return reinterpret_cast<SymbolicImage*>(paintable)->state;
}

GdkTexture* textureInColour(SymbolicImageState& state, const GdkRGBA& colour)
{
    // A widget turning from black to grey costs one new drawing; further frames in that grey reuse
    // it. When no texture could be made, the next snapshot tries again.
    if (!state.texture || !gdk_rgba_equal(&state.colour, &colour)) {
        state.texture = textureForImage(*state.image, Color(colour.red, colour.green, colour.blue, colour.alpha), state.scale);
        state.colour = colour;
    }
    // Borrowed from the state: a later call with another colour may free it.
    return state.texture.get();
}

void snapshotSymbolic(GtkSymbolicPaintable* paintable, GdkSnapshot* snapshot, double width, double height, const GdkRGBA* colours, gsize count)
{
    // GTK passes the foreground colour first; black serves when it passes none.
    GdkRGBA black { 0, 0, 0, 1 };
    if (auto* texture = textureInColour(stateOf(GDK_PAINTABLE(paintable)), count ? colours[0] : black))
        gdk_paintable_snapshot(GDK_PAINTABLE(texture), snapshot, width, height);
}

// Outside a widget's style (a plain picture) it draws in black, as the theme's files are.
void snapshotPlain(GdkPaintable* paintable, GdkSnapshot* snapshot, double width, double height)
{
    GdkRGBA black { 0, 0, 0, 1 };
    snapshotSymbolic(GTK_SYMBOLIC_PAINTABLE(paintable), snapshot, width, height, &black, 1);
}

int intrinsicWidth(GdkPaintable* paintable)
{
    return static_cast<int>(std::ceil(stateOf(paintable).image->size().width));
}

int intrinsicHeight(GdkPaintable* paintable)
{
    return static_cast<int>(std::ceil(stateOf(paintable).image->size().height));
}

GdkPaintableFlags paintableFlags(GdkPaintable*)
{
    // Only the size is promised to be constant, since the contents change with the colour.
    return GDK_PAINTABLE_STATIC_SIZE;
}

void finalizeSymbolicImage(GObject* object)
{
    // GLib frees the instance's memory without running C++ destructors, so the image and texture
    // references would leak without this.
    std::destroy_at(&reinterpret_cast<SymbolicImage*>(object)->state);
    G_OBJECT_CLASS(g_type_class_peek_parent(G_OBJECT_GET_CLASS(object)))->finalize(object);
}

GType symbolicImageType()
{
    static GType type = [] {
        // The instance initialiser constructs the state in place: GLib's zeroed memory alone would
        // leave the scale at 0 and no live C++ object.
        GType registered = g_type_register_static_simple(G_TYPE_OBJECT, "VuSymbolicImage", sizeof(GObjectClass),
            [](gpointer klass, gpointer) { G_OBJECT_CLASS(klass)->finalize = finalizeSymbolicImage; }, sizeof(SymbolicImage),
            [](GTypeInstance* instance, gpointer) { std::construct_at(&reinterpret_cast<SymbolicImage*>(instance)->state); },
            GTypeFlags(0));
        GInterfaceInfo paintable { [](gpointer iface, gpointer) {
            auto* methods = static_cast<GdkPaintableInterface*>(iface);
            methods->snapshot = snapshotPlain;
            methods->get_intrinsic_width = intrinsicWidth;
            methods->get_intrinsic_height = intrinsicHeight;
            methods->get_flags = paintableFlags;
        }, nullptr, nullptr };
        // GdkPaintable goes in first, being a prerequisite of GtkSymbolicPaintable.
        g_type_add_interface_static(registered, GDK_TYPE_PAINTABLE, &paintable);
        GInterfaceInfo symbolic { [](gpointer iface, gpointer) {
            static_cast<GtkSymbolicPaintableInterface*>(iface)->snapshot_symbolic = snapshotSymbolic;
        }, nullptr, nullptr };
        g_type_add_interface_static(registered, GTK_TYPE_SYMBOLIC_PAINTABLE, &symbolic);
        return registered;
    }();
    return type;
}

} // namespace

GObjectPtr<GdkTexture> textureForImage(const Image& image, const Color& templateColor, int scale)
{
    auto bitmap = bitmapForImage(image, std::max(scale, 1), templateColor);
    if (!bitmap)
        return {};
    auto& pixels = **bitmap;
    int width = pixels.pixelWidth();
    int height = pixels.pixelHeight();
    // Widened before multiplying: 30000 by 30000 pixels need 3.6 billion bytes, more than an int
    // holds.
    auto size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
    auto* bytes = static_cast<std::uint8_t*>(g_malloc(size));
    for (int y = 0; y < height; ++y) {
        auto* row = bytes + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) * 4;
        for (int x = 0; x < width; ++x) {
            auto pixel = pixels.pixel(x, y);
            row[x * 4] = pixel.red;
            row[x * 4 + 1] = pixel.green;
            row[x * 4 + 2] = pixel.blue;
            row[x * 4 + 3] = pixel.alpha;
        }
    }
    // Takes over the bytes and frees them with g_free, which is why they come from g_malloc. The
    // texture keeps its own reference to the data.
    GBytesPtr data(g_bytes_new_take(bytes, size));
    return GObjectPtr<GdkTexture>::adopt(
        gdk_memory_texture_new(width, height, GDK_MEMORY_R8G8B8A8, data.get(), static_cast<gsize>(width) * 4));
}

GObjectPtr<GdkPaintable> symbolicPaintableForImage(std::shared_ptr<const Image> image, int scale)
{
    if (!image)
        return {};
    auto* paintable = static_cast<GdkPaintable*>(g_object_new(symbolicImageType(), nullptr));
    auto& state = stateOf(paintable);
    state.image = std::move(image);
    state.scale = std::max(scale, 1);
    return GObjectPtr<GdkPaintable>::adopt(paintable);
}

} // namespace platform
