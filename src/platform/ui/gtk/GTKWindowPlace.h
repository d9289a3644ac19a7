#pragma once

#include "platform/ui/Geometry.h"

#include <optional>
#include <string>

typedef struct _GtkWindow GtkWindow;

namespace platform {

// The place of a shown window on the desktop. GTK 4 leaves it to the window manager; only an
// X11 display tells it and takes a new one. Elsewhere the place is unknown and stays the window
// manager's choice.
std::optional<Point> windowOrigin(GtkWindow*);
void moveWindow(GtkWindow*, Point origin);
// The class of the program's windows on an X11 display opened already; nothing elsewhere.
void setDisplayProgramClass(const std::string&);

} // namespace platform
