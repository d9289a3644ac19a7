#include "platform/ui/gtk/GTKBackdropBlur.h"

#include <vector>

namespace platform {

namespace {

struct BackdropBlur {
    GtkWidget parent;
    // Given by its mirror when it is made.
    GdkRGBA tint;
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

void snapshotBlur(GtkWidget* widget, GtkSnapshot* snapshot)
{
    auto& tint = asBackdropBlur(widget)->tint;
    graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(gtk_widget_get_width(widget)),
        static_cast<float>(gtk_widget_get_height(widget)));
    gtk_snapshot_push_clip(snapshot, &bounds);
    GdkRGBA base = tint;
    base.alpha = 1;
    gtk_snapshot_append_color(snapshot, &base, &bounds);
    gtk_snapshot_push_blur(snapshot, kBackdropBlurRadius);
    snapshotBackdrop(widget, snapshot);
    gtk_snapshot_pop(snapshot);
    gtk_snapshot_append_color(snapshot, &tint, &bounds);
    gtk_snapshot_pop(snapshot);
}

void measureBlur(GtkWidget*, GtkOrientation, int, int* minimum, int* natural, int* minimumBaseline, int* naturalBaseline)
{
    *minimum = *natural = 0;
    *minimumBaseline = *naturalBaseline = -1;
}

void initBlurClass(gpointer klass, gpointer)
{
    auto* widgetClass = GTK_WIDGET_CLASS(klass);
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
    asBackdropBlur(widget)->tint = tint;
    gtk_widget_queue_draw(widget);
}

} // namespace platform
