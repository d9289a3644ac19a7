#include "platform/ui/gtk/GTKWindowPlace.h"

#include <gtk/gtk.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/x11/gdkx.h>

#include <memory>

namespace platform {

namespace {

struct X11Window {
    Display* display { nullptr };
    ::Window window { 0 };
};

std::optional<X11Window> x11WindowOf(GtkWindow* window)
{
    auto* surface = window ? gtk_native_get_surface(GTK_NATIVE(window)) : nullptr;
    if (!surface || !GDK_IS_X11_SURFACE(surface))
        return std::nullopt;
    return X11Window { gdk_x11_display_get_xdisplay(gdk_surface_get_display(surface)), gdk_x11_surface_get_xid(surface) };
}

struct XFreeDeleter {
    void operator()(void* data) const { XFree(data); }
};

// How far the window manager's frame reaches out left of and above the window, as the manager
// tells it (_NET_FRAME_EXTENTS: left, right, top, bottom); nothing when it tells nothing.
std::optional<Point> toldFrameExtents(const X11Window& x11)
{
    Atom property = XInternAtom(x11.display, "_NET_FRAME_EXTENTS", True);
    if (property == None)
        return std::nullopt;
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(x11.display, x11.window, property, 0, 4, False, XA_CARDINAL, &type, &format, &count,
            &remaining, &data)
        != Success)
        return std::nullopt;
    std::unique_ptr<unsigned char, XFreeDeleter> held(data);
    if (type != XA_CARDINAL || format != 32 || count != 4 || !data)
        return std::nullopt;
    // Xlib hands 32-bit items over as longs.
    auto* extents = reinterpret_cast<const long*>(data);
    return Point { static_cast<double>(extents[0]), static_cast<double>(extents[2]) };
}

// The window on the root that holds ours: the frame a reparenting window manager put around it
// (the manager may nest further windows in between), or ours when it stands on the root itself.
::Window outermostWindow(const X11Window& x11)
{
    // Deeper than any manager nests: a tree that goes on is not followed for ever.
    constexpr int kDeepestFrame = 8;
    ::Window current = x11.window;
    for (int depth = 0; depth < kDeepestFrame; ++depth) {
        ::Window root = 0;
        ::Window parent = 0;
        ::Window* children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(x11.display, current, &root, &parent, &children, &count))
            break;
        std::unique_ptr<::Window, XFreeDeleter> held(children);
        if (!parent || parent == root)
            break;
        current = parent;
    }
    return current;
}

} // namespace

// A window manager puts the window's frame where the window asks to be moved (the frame's corner
// for the gravity GTK leaves at its default), so the place kept is the frame's too: the window's
// own corner would bring it back lower by its title bar at every start.
std::optional<Point> windowOrigin(GtkWindow* window)
{
    auto x11 = x11WindowOf(window);
    if (!x11)
        return std::nullopt;
    auto root = DefaultRootWindow(x11->display);
    if (auto extents = toldFrameExtents(*x11)) {
        int x = 0;
        int y = 0;
        ::Window child = 0;
        if (!XTranslateCoordinates(x11->display, x11->window, root, 0, 0, &x, &y, &child))
            return std::nullopt;
        return Point { x - extents->x, y - extents->y };
    }
    // A manager that tells nothing: its frame is the window on the root that holds ours.
    ::Window frameRoot = 0;
    int x = 0;
    int y = 0;
    unsigned width = 0;
    unsigned height = 0;
    unsigned border = 0;
    unsigned depth = 0;
    if (!XGetGeometry(x11->display, outermostWindow(*x11), &frameRoot, &x, &y, &width, &height, &border, &depth))
        return std::nullopt;
    return Point { static_cast<double>(x), static_cast<double>(y) };
}

void moveWindow(GtkWindow* window, Point origin)
{
    auto x11 = x11WindowOf(window);
    if (!x11)
        return;
    XMoveWindow(x11->display, x11->window, static_cast<int>(origin.x), static_cast<int>(origin.y));
    XFlush(x11->display);
}

void setDisplayProgramClass(const std::string& programClass)
{
    auto* display = gdk_display_get_default();
    if (display && GDK_IS_X11_DISPLAY(display))
        gdk_x11_display_set_program_class(display, programClass.c_str());
}

} // namespace platform
