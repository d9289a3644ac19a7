#pragma once

#include "platform/ui/Geometry.h"

#include <optional>
#include <string>

typedef struct _GtkWindow GtkWindow;

namespace platform {

// The place of a shown window on the desktop: the corner of the frame a window manager put around
// it (the window's own where there is none), which is the corner a move puts at the point given,
// so that a place read and given back leaves the window where it stood. GTK 4 leaves the place to
// the window manager; only an X11 display tells it and takes a new one. Elsewhere the place is
// unknown and stays the window manager's choice.
std::optional<Point> windowOrigin(GtkWindow*);
void moveWindow(GtkWindow*, Point origin);
// The class of the program's windows on an X11 display opened already; nothing elsewhere.
void setDisplayProgramClass(const std::string&);

} // namespace platform
