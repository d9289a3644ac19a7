#include "platform/ui/gtk/X11TestDisplay.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <memory>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <gdk/x11/gdkx.h>

namespace vu::test {

namespace {

Display* x11DisplayOf(GtkWindow* window)
{
    auto* surface = gtk_native_get_surface(GTK_NATIVE(window));
    return surface && GDK_IS_X11_SURFACE(surface) ? gdk_x11_display_get_xdisplay(gdk_surface_get_display(surface)) : nullptr;
}

// What a window manager sets for a window's states (none: its own size again): the state and the
// size of the whole screen.
void setWindowManagerState(Display* display, GtkWindow* window, std::vector<Atom> states)
{
    auto xid = gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(window)));
    Atom state = XInternAtom(display, "_NET_WM_STATE", False);
    if (!states.empty()) {
        XChangeProperty(display, xid, state, XA_ATOM, 32, PropModeReplace, reinterpret_cast<unsigned char*>(states.data()),
            static_cast<int>(states.size()));
        auto* screen = DefaultScreenOfDisplay(display);
        XMoveResizeWindow(display, xid, 0, 0, static_cast<unsigned>(WidthOfScreen(screen)), static_cast<unsigned>(HeightOfScreen(screen)));
        return;
    }
    XDeleteProperty(display, xid, state);
    int width = 0;
    int height = 0;
    gtk_window_get_default_size(window, &width, &height);
    XResizeWindow(display, xid, static_cast<unsigned>(width), static_cast<unsigned>(height));
}

} // namespace

bool x11MaximizeAsAWindowManager(GtkWindow* window, bool maximized)
{
    auto* display = x11DisplayOf(window);
    if (!display)
        return false;
    std::vector<Atom> both;
    if (maximized)
        both = { XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_VERT", False), XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_HORZ", False) };
    setWindowManagerState(display, window, both);
    XFlush(display);
    return true;
}

struct X11FullscreenAnswers::Connection {
    Display* display { nullptr };
};

X11FullscreenAnswers::X11FullscreenAnswers(GtkWindow* window)
    : m_connection(std::make_unique<Connection>())
    , m_window(window)
{
    // A connection of its own: the messages to the root reach every client that listens there.
    auto* shown = x11DisplayOf(window);
    m_connection->display = shown ? XOpenDisplay(DisplayString(shown)) : nullptr;
    if (!m_connection->display)
        return;
    XSelectInput(m_connection->display, DefaultRootWindow(m_connection->display), SubstructureNotifyMask);
    // Listening from now on, not from the first answer.
    XSync(m_connection->display, False);
}

X11FullscreenAnswers::~X11FullscreenAnswers()
{
    if (m_connection->display)
        XCloseDisplay(m_connection->display);
}

void X11FullscreenAnswers::answer()
{
    auto* display = m_connection->display;
    if (!display)
        return;
    Atom state = XInternAtom(display, "_NET_WM_STATE", False);
    Atom fullscreen = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False);
    auto xid = gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(m_window)));
    while (XPending(display)) {
        XEvent event;
        XNextEvent(display, &event);
        auto& message = event.xclient;
        if (event.type != ClientMessage || message.message_type != state || message.window != xid)
            continue;
        if (static_cast<Atom>(message.data.l[1]) != fullscreen && static_cast<Atom>(message.data.l[2]) != fullscreen)
            continue;
        // 0 removes the state, 1 adds it, 2 turns it over.
        bool on = message.data.l[0] == 1 || (message.data.l[0] == 2 && !gtk_window_is_fullscreen(m_window));
        setWindowManagerState(display, m_window, on ? std::vector<Atom> { fullscreen } : std::vector<Atom> {});
    }
    XFlush(display);
}

} // namespace vu::test

namespace vu::test {

namespace {

// The tests running beside this one show their windows on the same display, and a window mapped
// later stands over the earlier ones: when the point is under a window of another process, the
// surface is raised, so that the pointer's events (and the keys, which go where the pointer is)
// reach it. A window of this process over the point (a popover) is left where it stands.
void raiseOverOthersAt(GdkSurface* surface, int rootX, int rootY)
{
    auto* gdkDisplay = gdk_surface_get_display(surface);
    auto* display = gdk_x11_display_get_xdisplay(gdkDisplay);
    auto root = DefaultRootWindow(display);
    int x = 0;
    int y = 0;
    ::Window topmost = 0;
    if (!XTranslateCoordinates(display, root, root, rootX, rootY, &x, &y, &topmost) || !topmost
        || gdk_x11_surface_lookup_for_display(gdkDisplay, topmost))
        return;
    XRaiseWindow(display, gdk_x11_surface_get_xid(surface));
    XSync(display, False);
}

} // namespace

bool x11MovePointer(GtkWindow* window, double x, double y)
{
    return x11MovePointerIn(GTK_NATIVE(window), x, y);
}

bool x11MovePointerIn(GtkNative* native, double x, double y)
{
    auto* surface = gtk_native_get_surface(native);
    if (!surface || !GDK_IS_X11_SURFACE(surface))
        return false;
    auto* display = gdk_x11_display_get_xdisplay(gdk_surface_get_display(surface));
    // The native's own coordinates start inside its surface, which may hold a shadow.
    double surfaceX = 0;
    double surfaceY = 0;
    gtk_native_get_surface_transform(native, &surfaceX, &surfaceY);
    auto xid = gdk_x11_surface_get_xid(surface);
    int rootX = 0;
    int rootY = 0;
    ::Window child = 0;
    XTranslateCoordinates(display, xid, DefaultRootWindow(display), static_cast<int>(x + surfaceX), static_cast<int>(y + surfaceY), &rootX, &rootY, &child);
    raiseOverOthersAt(surface, rootX, rootY);
    XTestFakeMotionEvent(display, -1, rootX, rootY, CurrentTime);
    XFlush(display);
    return true;
}

namespace {

// The root window's picture, cut to the window's place: the window and whatever stands over it.
std::vector<unsigned char> screenPixelsOver(Display* display, ::Window xid, int& width, int& height)
{
    XWindowAttributes attributes;
    int rootX = 0;
    int rootY = 0;
    ::Window child = 0;
    if (!XGetWindowAttributes(display, xid, &attributes)
        || !XTranslateCoordinates(display, xid, DefaultRootWindow(display), 0, 0, &rootX, &rootY, &child))
        return {};
    auto* image = XGetImage(display, DefaultRootWindow(display), rootX, rootY, static_cast<unsigned>(attributes.width),
        static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (!image)
        return {};
    width = attributes.width;
    height = attributes.height;
    std::vector<unsigned char> pixels(static_cast<std::size_t>(width * height * 4));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            auto pixel = XGetPixel(image, x, y);
            auto* out = &pixels[static_cast<std::size_t>((y * width + x) * 4)];
            out[0] = static_cast<unsigned char>(pixel & 0xff);
            out[1] = static_cast<unsigned char>((pixel >> 8) & 0xff);
            out[2] = static_cast<unsigned char>((pixel >> 16) & 0xff);
            out[3] = 0xff;
        }
    }
    XDestroyImage(image);
    return pixels;
}

} // namespace

std::vector<unsigned char> x11ScreenPixels(GtkWindow* window, int& width, int& height)
{
    auto* display = x11DisplayOf(window);
    if (!display)
        return {};
    return screenPixelsOver(display, gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(window))), width, height);
}

std::vector<unsigned char> x11ScreenPixelsOfWindow(unsigned long window, int& width, int& height)
{
    // One connection for the process's calls, closed when it ends.
    static const std::unique_ptr<Display, int (*)(Display*)> display(XOpenDisplay(nullptr), XCloseDisplay);
    if (!display)
        return {};
    // A window whose program has ended is an error of the server's, not of this process.
    auto* kept = XSetErrorHandler(+[](Display*, XErrorEvent*) { return 0; });
    auto pixels = screenPixelsOver(display.get(), window, width, height);
    XSync(display.get(), False);
    XSetErrorHandler(kept);
    return pixels;
}

bool x11PressButton(GtkWindow* window, unsigned button)
{
    auto* display = x11DisplayOf(window);
    if (!display)
        return false;
    XTestFakeButtonEvent(display, button, True, CurrentTime);
    XFlush(display);
    return true;
}

bool x11ReleaseButton(GtkWindow* window, unsigned button)
{
    auto* display = x11DisplayOf(window);
    if (!display)
        return false;
    XTestFakeButtonEvent(display, button, False, CurrentTime);
    XFlush(display);
    return true;
}

} // namespace vu::test

namespace vu::test {

bool x11TypeKey(GtkWindow* window, unsigned keysym, unsigned heldKeysym)
{
    auto* display = x11DisplayOf(window);
    auto keycode = display ? XKeysymToKeycode(display, keysym) : 0;
    auto heldKeycode = display && heldKeysym ? XKeysymToKeycode(display, heldKeysym) : 0;
    if (!keycode || (heldKeysym && !heldKeycode))
        return false;
    if (heldKeycode)
        XTestFakeKeyEvent(display, heldKeycode, True, CurrentTime);
    XTestFakeKeyEvent(display, keycode, True, CurrentTime);
    XTestFakeKeyEvent(display, keycode, False, CurrentTime);
    if (heldKeycode)
        XTestFakeKeyEvent(display, heldKeycode, False, CurrentTime);
    XFlush(display);
    return true;
}

} // namespace vu::test

namespace vu::test {

std::string x11WindowClass(GtkWindow* window)
{
    auto* display = x11DisplayOf(window);
    if (!display)
        return {};
    auto xid = gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(window)));
    XClassHint hint {};
    if (!XGetClassHint(display, xid, &hint))
        return {};
    std::string text = std::string(hint.res_name ? hint.res_name : "") + " " + (hint.res_class ? hint.res_class : "");
    XFree(hint.res_name);
    XFree(hint.res_class);
    return text;
}

bool x11StandsOver(GtkWindow* upper, GtkWindow* lower)
{
    auto* display = x11DisplayOf(upper);
    if (!display || !gtk_widget_get_realized(GTK_WIDGET(lower)))
        return false;
    auto xidOf = [](GtkWindow* window) { return gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(window))); };
    ::Window root = 0;
    ::Window parent = 0;
    ::Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
        return false;
    // Bottom first.
    std::vector<::Window> stacked(children, children + count);
    XFree(children);
    auto upperAt = std::ranges::find(stacked, xidOf(upper));
    auto lowerAt = std::ranges::find(stacked, xidOf(lower));
    return upperAt != stacked.end() && lowerAt != stacked.end() && upperAt > lowerAt;
}

} // namespace vu::test
