#pragma once

typedef struct _GtkWindow GtkWindow;

namespace vu::test {

// What a window manager does to a shown window, for displays that run none (the tests' X
// server): maximised to the screen with the state a window manager sets, or given back its
// own size. False when the window is not on an X11 display.
bool x11MaximizeAsAWindowManager(GtkWindow*, bool maximized);

} // namespace vu::test
