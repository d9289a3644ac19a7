#pragma once

#include "platform/ui/Geometry.h"

#include <gtk/gtk.h>

#include <functional>

namespace platform {

// A widget that puts each child at the rectangle the headless layout computed for it: GTK
// measures the widget as empty and never lays its children out itself.
GtkWidget* frameWidgetNew();
bool isFrameWidget(GtkWidget*);
// Where the child goes in its parent frame widget, in the parent's coordinates.
void setChildRect(GtkWidget* child, Rect);
// Told, after GTK's layout, each time the frame widget is given another size (a window's root
// when the window is resized, maximised or made fullscreen).
void setSizeHandler(GtkWidget* frameWidget, std::function<void(Size)>);

} // namespace platform
