/*
 * Sets or clears a GTK window's maximised state and size by talking to the X server directly
 * through Xlib.
 */
#include "platform/ui/gtk/X11WindowManagerStandIn.h"

#include <gtk/gtk.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/x11/gdkx.h>

namespace vu::test {

bool x11MaximizeAsAWindowManager(GtkWindow* window, bool maximized)
{
    auto* surface = gtk_native_get_surface(GTK_NATIVE(window));
    // This also turns away a window with no surface yet, as the GDK type check is false for null;
    // the X11 calls below need a real X11 surface.
    if (!GDK_IS_X11_SURFACE(surface))
        return false;
    auto* display = gdk_x11_display_get_xdisplay(gdk_surface_get_display(surface));
    auto xid = gdk_x11_surface_get_xid(surface);
    Atom state = XInternAtom(display, "_NET_WM_STATE", False);
    if (maximized) {
        Atom both[] = { XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_VERT", False),
            XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_HORZ", False) };
        // Format 32 makes Xlib read an array of C longs, which is what Atom is. Replacing also
        // drops every other state the property held.
        XChangeProperty(display, xid, state, XA_ATOM, 32, PropModeReplace, reinterpret_cast<unsigned char*>(both), 2);
        auto* screen = DefaultScreenOfDisplay(display);
        XMoveResizeWindow(display, xid, 0, 0, static_cast<unsigned>(WidthOfScreen(screen)), static_cast<unsigned>(HeightOfScreen(screen)));
    } else {
        XDeleteProperty(display, xid, state);
        int width = 0;
        int height = 0;
        gtk_window_get_default_size(window, &width, &height);
        XResizeWindow(display, xid, static_cast<unsigned>(width), static_cast<unsigned>(height));
    }
    // Xlib queues requests on the client side, so they are pushed out here; the call does not wait
    // for the server to act on them.
    XFlush(display);
    return true;
}

} // namespace vu::test
