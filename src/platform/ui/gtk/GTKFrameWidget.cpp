#include "platform/ui/gtk/GTKFrameWidget.h"

#include <cmath>
#include <memory>

namespace platform {

namespace {

struct FrameWidget {
    GtkWidget parent;
};

struct FrameWidgetClass {
    GtkWidgetClass parentClass;
};

GQuark childRectQuark()
{
    static GQuark quark = g_quark_from_static_string("vu-child-rect");
    return quark;
}

GQuark sizeHandlerQuark()
{
    static GQuark quark = g_quark_from_static_string("vu-size-handler");
    return quark;
}

struct SizeHandler {
    std::function<void(Size)> handler;
    Size reported;
    guint idleSource { 0 };

    ~SizeHandler()
    {
        if (idleSource)
            g_source_remove(idleSource);
    }
};

GType frameWidgetType();

// The size goes to the handler once GTK's layout is done: the handler changes the frames of
// the children, which GTK takes only outside its layout.
void reportSize(SizeHandler& size, int width, int height)
{
    Size allocated { static_cast<double>(width), static_cast<double>(height) };
    if (allocated == size.reported || width <= 0 || height <= 0)
        return;
    size.reported = allocated;
    if (size.idleSource)
        return;
    size.idleSource = g_idle_add_full(G_PRIORITY_HIGH_IDLE, [](gpointer data) -> gboolean {
        auto& size = *static_cast<SizeHandler*>(data);
        size.idleSource = 0;
        auto handler = size.handler;
        handler(size.reported);
        return G_SOURCE_REMOVE;
    }, &size, nullptr);
}

void measure(GtkWidget*, GtkOrientation, int, int* minimum, int* natural, int* minimumBaseline, int* naturalBaseline)
{
    *minimum = *natural = 0;
    *minimumBaseline = *naturalBaseline = -1;
}

void sizeAllocate(GtkWidget* widget, int width, int height, int)
{
    if (auto* size = static_cast<SizeHandler*>(g_object_get_qdata(G_OBJECT(widget), sizeHandlerQuark())); size && size->handler)
        reportSize(*size, width, height);
    for (auto* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child)) {
        // A popover follows its parent: it is placed again whenever the parent is.
        if (GTK_IS_POPOVER(child) && gtk_widget_get_visible(child)) {
            gtk_popover_present(GTK_POPOVER(child));
            continue;
        }
        if (!gtk_widget_get_visible(child))
            continue;
        auto* rect = static_cast<GdkRectangle*>(g_object_get_qdata(G_OBJECT(child), childRectQuark()));
        GtkAllocation allocation = rect ? *rect : GtkAllocation { 0, 0, gtk_widget_get_width(widget), gtk_widget_get_height(widget) };
        // GTK's own widgets cannot be given no room (a box's spacing between its children would
        // be wider than the box): one without room (a bar laid out before its window has a size)
        // shows nothing anyway, and is set aside. A view's own widget keeps its children, which
        // may stand outside it.
        bool hasRoom = isFrameWidget(child) || (allocation.width > 0 && allocation.height > 0);
        if (static_cast<bool>(gtk_widget_get_child_visible(child)) != hasRoom)
            gtk_widget_set_child_visible(child, hasRoom);
        if (!hasRoom)
            continue;
        // GTK wants every widget measured before it is given a size.
        int ignored = 0;
        gtk_widget_measure(child, GTK_ORIENTATION_HORIZONTAL, -1, &ignored, nullptr, nullptr, nullptr);
        gtk_widget_measure(child, GTK_ORIENTATION_VERTICAL, allocation.width, &ignored, nullptr, nullptr, nullptr);
        gtk_widget_size_allocate(child, &allocation, -1);
    }
}

void dispose(GObject* object)
{
    while (auto* child = gtk_widget_get_first_child(GTK_WIDGET(object)))
        gtk_widget_unparent(child);
    G_OBJECT_CLASS(g_type_class_peek_parent(G_OBJECT_GET_CLASS(object)))->dispose(object);
}

void classInit(gpointer klass, gpointer)
{
    G_OBJECT_CLASS(klass)->dispose = dispose;
    auto* widgetClass = GTK_WIDGET_CLASS(klass);
    widgetClass->measure = measure;
    widgetClass->size_allocate = sizeAllocate;
    gtk_widget_class_set_css_name(widgetClass, "vuview");
}

GType frameWidgetType()
{
    static GType type = g_type_register_static_simple(GTK_TYPE_WIDGET, "VuFrameWidget", sizeof(FrameWidgetClass), classInit,
        sizeof(FrameWidget), nullptr, GTypeFlags(0));
    return type;
}

} // namespace

GtkWidget* frameWidgetNew()
{
    return GTK_WIDGET(g_object_new(frameWidgetType(), nullptr));
}

bool isFrameWidget(GtkWidget* widget)
{
    return G_TYPE_CHECK_INSTANCE_TYPE(widget, frameWidgetType());
}

void setChildRect(GtkWidget* child, Rect rect)
{
    auto* stored = g_new0(GdkRectangle, 1);
    stored->x = static_cast<int>(std::lround(rect.origin.x));
    stored->y = static_cast<int>(std::lround(rect.origin.y));
    stored->width = std::max(0, static_cast<int>(std::lround(rect.size.width)));
    stored->height = std::max(0, static_cast<int>(std::lround(rect.size.height)));
    g_object_set_qdata_full(G_OBJECT(child), childRectQuark(), stored, g_free);
    if (auto* parent = gtk_widget_get_parent(child))
        gtk_widget_queue_allocate(parent);
}

void setSizeHandler(GtkWidget* widget, std::function<void(Size)> handler)
{
    auto size = std::make_unique<SizeHandler>();
    size->handler = std::move(handler);
    g_object_set_qdata_full(G_OBJECT(widget), sizeHandlerQuark(), size.release(),
        [](gpointer data) { std::unique_ptr<SizeHandler>(static_cast<SizeHandler*>(data)); });
}

} // namespace platform
