#include "platform/ui/gtk/GTKBackdropBlur.h"

#include <utility>
#include <vector>

namespace platform {

namespace {

struct BackdropBlur {
    GtkWidget parent;
    // Given by its mirror when it is made.
    GdkRGBA tint;
    // What lay behind, blurred once when the widget was first drawn at its size; shown again at
    // every later frame, whatever moves behind it meanwhile (the blur is there to hide, not to
    // follow), until the size changes.
    GskRenderNode* picture;
    int pictureWidth;
    int pictureHeight;
};

struct BackdropBlurClass {
    GtkWidgetClass parentClass;
};

GType backdropBlurType();

BackdropBlur* asBackdropBlur(GtkWidget* widget)
{
    return G_TYPE_CHECK_INSTANCE_CAST(widget, backdropBlurType(), BackdropBlur);
}

// What the window drew before the widget, from its outermost ancestor inwards, in the widget's
// coordinates: each ancestor's children up to the one that holds the widget. Those children are
// drawn already in this frame, so their drawings are taken again, not made anew.
void snapshotBackdrop(GtkWidget* widget, GtkSnapshot* snapshot)
{
    std::vector<GtkWidget*> chain;
    for (auto* child = widget; gtk_widget_get_parent(child); child = gtk_widget_get_parent(child))
        chain.push_back(child);
    for (auto step = chain.rbegin(); step != chain.rend(); ++step) {
        auto* child = *step;
        auto* parent = gtk_widget_get_parent(child);
        // The views lie side by side, moved, never turned or scaled: a move is all there is (and all
        // that every renderer draws).
        graphene_point_t origin = GRAPHENE_POINT_INIT(0, 0);
        graphene_point_t offset;
        if (!gtk_widget_compute_point(parent, widget, &origin, &offset))
            continue;
        gtk_snapshot_save(snapshot);
        gtk_snapshot_translate(snapshot, &offset);
        for (auto* earlier = gtk_widget_get_first_child(parent); earlier && earlier != child;
             earlier = gtk_widget_get_next_sibling(earlier))
            gtk_widget_snapshot_child(parent, earlier, snapshot);
        gtk_snapshot_restore(snapshot);
    }
}

// The backdrop under the tint's colour, blurred by the widget's renderer, as a picture of the
// widget's size: a node of pixels that cairo paints as they are, and that the GL renderer uploads
// once and keeps while it is shown again. Nothing when the widget has no renderer yet.
GskRenderNode* blurredBackdrop(GtkWidget* widget, const GdkRGBA& tint, int width, int height)
{
    auto* native = gtk_widget_get_native(widget);
    auto* renderer = native ? gtk_native_get_renderer(native) : nullptr;
    if (!renderer)
        return nullptr;
    graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(width), static_cast<float>(height));
    auto* drawing = gtk_snapshot_new();
    gtk_snapshot_push_clip(drawing, &bounds);
    GdkRGBA base = tint;
    base.alpha = 1;
    gtk_snapshot_append_color(drawing, &base, &bounds);
    gtk_snapshot_push_blur(drawing, kBackdropBlurRadius);
    snapshotBackdrop(widget, drawing);
    gtk_snapshot_pop(drawing);
    gtk_snapshot_pop(drawing);
    auto* backdrop = gtk_snapshot_free_to_node(drawing);
    if (!backdrop)
        return nullptr;
    auto* texture = gsk_renderer_render_texture(renderer, backdrop, &bounds);
    gsk_render_node_unref(backdrop);
    if (!texture)
        return nullptr;
    auto* pixels = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, gdk_texture_get_width(texture), gdk_texture_get_height(texture));
    cairo_surface_flush(pixels);
    gdk_texture_download(texture, cairo_image_surface_get_data(pixels), static_cast<gsize>(cairo_image_surface_get_stride(pixels)));
    cairo_surface_mark_dirty(pixels);
    g_object_unref(texture);
    auto* picture = gsk_cairo_node_new(&bounds);
    auto* painter = gsk_cairo_node_get_draw_context(picture);
    cairo_set_source_surface(painter, pixels, 0, 0);
    cairo_paint(painter);
    cairo_destroy(painter);
    cairo_surface_destroy(pixels);
    return picture;
}

void forgetPicture(BackdropBlur& blur)
{
    if (auto* picture = std::exchange(blur.picture, nullptr))
        gsk_render_node_unref(picture);
}

void snapshotBlur(GtkWidget* widget, GtkSnapshot* snapshot)
{
    auto& blur = *asBackdropBlur(widget);
    int width = gtk_widget_get_width(widget);
    int height = gtk_widget_get_height(widget);
    if (width <= 0 || height <= 0)
        return;
    if (!blur.picture || blur.pictureWidth != width || blur.pictureHeight != height) {
        forgetPicture(blur);
        blur.picture = blurredBackdrop(widget, blur.tint, width, height);
        blur.pictureWidth = width;
        blur.pictureHeight = height;
    }
    graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(width), static_cast<float>(height));
    gtk_snapshot_push_clip(snapshot, &bounds);
    if (blur.picture) {
        gtk_snapshot_append_node(snapshot, blur.picture);
    } else {
        // Without a renderer to make the picture with, the cover is opaque all the same.
        GdkRGBA base = blur.tint;
        base.alpha = 1;
        gtk_snapshot_append_color(snapshot, &base, &bounds);
    }
    gtk_snapshot_append_color(snapshot, &blur.tint, &bounds);
    gtk_snapshot_pop(snapshot);
}

GtkWidgetClass* s_parentClass = nullptr;

// A picture the renderer made may be of the renderer's own kind: it goes with the surface.
void unrealizeBlur(GtkWidget* widget)
{
    forgetPicture(*asBackdropBlur(widget));
    s_parentClass->unrealize(widget);
}

void finalizeBlur(GObject* object)
{
    forgetPicture(*asBackdropBlur(GTK_WIDGET(object)));
    G_OBJECT_CLASS(s_parentClass)->finalize(object);
}

void measureBlur(GtkWidget*, GtkOrientation, int, int* minimum, int* natural, int* minimumBaseline, int* naturalBaseline)
{
    *minimum = *natural = 0;
    *minimumBaseline = *naturalBaseline = -1;
}

void initBlurClass(gpointer klass, gpointer)
{
    s_parentClass = GTK_WIDGET_CLASS(g_type_class_peek_parent(klass));
    G_OBJECT_CLASS(klass)->finalize = finalizeBlur;
    auto* widgetClass = GTK_WIDGET_CLASS(klass);
    widgetClass->unrealize = unrealizeBlur;
    widgetClass->measure = measureBlur;
    widgetClass->snapshot = snapshotBlur;
    gtk_widget_class_set_css_name(widgetClass, "vublur");
}

GType backdropBlurType()
{
    static GType type = g_type_register_static_simple(GTK_TYPE_WIDGET, "VuBackdropBlur", sizeof(BackdropBlurClass),
        initBlurClass, sizeof(BackdropBlur), nullptr, GTypeFlags(0));
    return type;
}

} // namespace

GtkWidget* backdropBlurNew()
{
    return GTK_WIDGET(g_object_new(backdropBlurType(), nullptr));
}

void setBackdropBlurTint(GtkWidget* widget, const GdkRGBA& tint)
{
    auto& blur = *asBackdropBlur(widget);
    blur.tint = tint;
    // The tint's colour is the base under the blur.
    forgetPicture(blur);
    gtk_widget_queue_draw(widget);
}

} // namespace platform
