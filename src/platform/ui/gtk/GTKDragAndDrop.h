#pragma once

#include "platform/ui/Geometry.h"

#include <gtk/gtk.h>

namespace platform {

class DropSession;
class View;

// Drag and drop between a table or collection view and the desktop: a row or item lifted with
// the pointer is offered to other programs (and the app's other windows) as its drag
// delegate's items, under their MIME types; data dropped on the view from elsewhere reaches
// its drop delegate as items. A drag between the app's own views keeps its session.
void attachDragAndDrop(GtkWidget*, View& listView);

// Lets go of a drag over a table or collection view at a point of its widget: the drop
// delegate takes it at the row or item there (below all of them: nothing). Returns whether
// the drop was taken.
bool dropOnListView(View& listView, DropSession&, Point inWidget);

} // namespace platform
