#include "platform/ui/gtk/GTKWindowPlace.h"

#include <gtk/gtk.h>

#include <X11/Xlib.h>
#include <gdk/x11/gdkx.h>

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

} // namespace

std::optional<Point> windowOrigin(GtkWindow* window)
{
    auto x11 = x11WindowOf(window);
    if (!x11)
        return std::nullopt;
    int x = 0;
    int y = 0;
    ::Window child = 0;
    if (!XTranslateCoordinates(x11->display, x11->window, DefaultRootWindow(x11->display), 0, 0, &x, &y, &child))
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
