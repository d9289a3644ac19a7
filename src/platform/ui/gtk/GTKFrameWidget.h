#pragma once

#include "platform/ui/Geometry.h"

#include <gtk/gtk.h>

namespace platform {

// A widget that puts each child at the rectangle the headless layout computed for it: GTK
// measures the widget as empty and never lays its children out itself.
GtkWidget* frameWidgetNew();
bool isFrameWidget(GtkWidget*);
// Where the child goes in its parent frame widget, in the parent's coordinates.
void setChildRect(GtkWidget* child, Rect);

} // namespace platform
