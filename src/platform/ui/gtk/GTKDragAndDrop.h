#pragma once

#include "platform/ui/Geometry.h"

#include <gtk/gtk.h>

namespace platform {

class DropSession;
class MirrorContext;
class View;

// Drag and drop between the app's views and the desktop. A row or item of a table or
// collection view, or a plain view with a drag interaction, lifted with the pointer is offered
// to other programs (and the app's other windows) as its delegate's items, under their MIME
// types; a lifted plain view shows its preview's widget under the pointer. Data dropped on a
// list view, on a text field with a drop delegate or on a plain view with a drop interaction
// delegate from elsewhere reaches it as items. A drag
// between the app's own views keeps its session. Attaching again adds nothing; the handlers
// ask the view at the time of the drag, so a view may gain or lose its delegates meanwhile.
void attachDragAndDrop(GtkWidget*, View&, MirrorContext&);

// Lets go of a drag over a view at a point of its widget: a list view's drop delegate takes it
// at the row or item there (below all of them: nothing), a text field or any other view with a
// drop interaction delegate takes it whole. Returns
// whether the drop was taken.
bool dropOnView(View&, DropSession&, Point inWidget);

} // namespace platform
