/*
 * Plays a window manager and a person at the mouse and keyboard towards an X server, so that GTK
 * windows can be tested on a display that runs neither. The free functions that take a GTK window
 * work on GDK's own connection and report false or empty when the window has no X11 surface. The
 * two manager classes each open a second connection and only act on what has queued up there when
 * the test calls answer(), so a test alternates between its main loop and answer(). Requests that
 * must be known to have taken effect, or failed, are followed by XSync; the others are only
 * flushed, and GTK sees their result once its loop runs.
 */
#include "platform/ui/gtk/X11TestDisplay.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <gdk/x11/gdkx.h>

namespace vu::test {

namespace {

// Null for a window that has no surface yet (not realized) or whose surface is of another backend.
// The callers turn that null into their own false or empty result, and afterwards use the window's
// surface and X id unchecked.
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
        // The list replaces the whole property, so states set before and not named here are
        // dropped. Format 32 makes Xlib read an array of long-sized items, which is what a vector
        // of Atom holds. The property is sent ahead of the new size, so its change is reported
        // before the resize.
        XChangeProperty(display, xid, state, XA_ATOM, 32, PropModeReplace, reinterpret_cast<unsigned char*>(states.data()),
            static_cast<int>(states.size()));
        auto* screen = DefaultScreenOfDisplay(display);
        XMoveResizeWindow(display, xid, 0, 0, static_cast<unsigned>(WidthOfScreen(screen)), static_cast<unsigned>(HeightOfScreen(screen)));
        return;
    }
    // No size is saved when the window fills the screen. On the way back the state goes first,
    // then the window takes GTK's default size.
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
    // Left empty when the window is not to be maximized, which makes setWindowManagerState delete
    // the state and restore the size.
    std::vector<Atom> both;
    if (maximized)
        both = { XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_VERT", False), XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_HORZ", False) };
    setWindowManagerState(display, window, both);
    // Sends the requests without waiting for them; GTK learns of the new state and size when its
    // loop reads the events.
    XFlush(display);
    return true;
}

// The display stays null when the window is not on X11 or no connection could be opened; answer()
// and the destructor then do nothing.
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
    // A window asks for fullscreen by sending a client message to the root, and the server hands
    // it to those who selected substructure events there. Selecting the notify mask alone does not
    // claim the window manager's role, which only one client may hold.
    XSelectInput(m_connection->display, DefaultRootWindow(m_connection->display), SubstructureNotifyMask);
    // Listening from now on, not from the first answer.
    XSync(m_connection->display, False);
}

X11FullscreenAnswers::~X11FullscreenAnswers()
{
    if (m_connection->display)
        XCloseDisplay(m_connection->display);
}

// Works through the messages that have arrived and returns without waiting for more. A request the
// window has not yet sent to the server is left for the next call, so GTK's loop has to run first.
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
        // One message can name two states to change together, in the second and third items, so
        // fullscreen is looked for in both.
        if (static_cast<Atom>(message.data.l[1]) != fullscreen && static_cast<Atom>(message.data.l[2]) != fullscreen)
            continue;
        // 0 removes the state, 1 adds it, 2 turns it over.
        bool on = message.data.l[0] == 1 || (message.data.l[0] == 2 && !gtk_window_is_fullscreen(m_window));
        // For example, a 2 while GTK reports the window as fullscreen gives off: the empty list
        // deletes the state and restores the size. A 1 gives on even if the window fills the
        // screen already.
        setWindowManagerState(display, m_window, on ? std::vector<Atom> { fullscreen } : std::vector<Atom> {});
    }
    // The loop's last requests may still be buffered, since only XPending or a flush sends them.
    XFlush(display);
}

} // namespace vu::test

namespace vu::test {

namespace {

// Errors of the server on a connection of the tests' own (a window that went meanwhile) are
// let pass while it lives, instead of ending the process as Xlib would.
class X11ErrorsLetPass {
public:
    // Xlib has one error handler for the whole process, so this one also takes errors of other
    // connections while the object lives. The former handler is kept to be put back.
    explicit X11ErrorsLetPass(Display* display)
        : m_display(display)
        , m_kept(XSetErrorHandler(+[](Display*, XErrorEvent* error) {
            s_lastError = error->error_code;
            return 0;
        }))
    {
        s_lastError = Success;
    }
    ~X11ErrorsLetPass()
    {
        // Errors come back some time after the request that caused them. Waiting for the server
        // here brings the last ones in while this handler is still set; without it they would
        // reach the former one. The display must therefore still be open when this object goes.
        XSync(m_display, False);
        XSetErrorHandler(m_kept);
    }
    // Whether the server refused a request so far.
    bool hasError()
    {
        // Waits until the server has handled every request sent so far, so a refusal on its way is
        // counted. Events read meanwhile stay in the queue.
        XSync(m_display, False);
        return s_lastError != Success;
    }

private:
    // Static because the handler is a plain function with no object passed to it. Instances share
    // it and each new one resets it, so they are to be used one after another, not nested.
    static inline int s_lastError { Success };
    Display* m_display;
    XErrorHandler m_kept;
};

::Window x11WindowIdOf(GtkWindow* window)
{
    auto* surface = gtk_native_get_surface(GTK_NATIVE(window));
    return surface && GDK_IS_X11_SURFACE(surface) ? gdk_x11_surface_get_xid(surface) : 0;
}

} // namespace

// All of the manager's state and the work behind its answers. The display is set only once the
// server has granted the root's requests, so a null display means that nothing is managed and the
// map is empty.
struct X11ReparentingManager::Connection {
    Display* display { nullptr };
    Extents extents;
    bool tellsExtents { false };
    // The frame of each window managed, by the window.
    std::map<::Window, ::Window> frames;

    void manage(::Window window)
    {
        // A window already in its frame can ask to be mapped again; a second frame would lose
        // track of the first.
        if (frames.contains(window)) {
            XMapWindow(display, window);
            return;
        }
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display, window, &attributes))
            return;
        // The frame's corner stands where the window was to stand.
        auto frame = XCreateSimpleWindow(display, DefaultRootWindow(display), attributes.x, attributes.y,
            static_cast<unsigned>(attributes.width + extents.left + extents.right),
            static_cast<unsigned>(attributes.height + extents.top + extents.bottom), 0, 0, 0);
        // Once the window is inside the frame, its requests are redirected to whoever selected
        // this on the frame, no longer to the root's listener. Without it, later moves and resizes
        // would bypass configure(), and hiding would go unnoticed.
        XSelectInput(display, frame, SubstructureRedirectMask | SubstructureNotifyMask);
        // When this manager goes, its windows go back to the root instead of going with their frames.
        XAddToSaveSet(display, window);
        // With extents of 5 left, 5 right, 30 top and 5 bottom, a 400x300 window at (100, 50) gets
        // a 410x335 frame at (100, 50). The window sits at (5, 30) inside it, which is (105, 80)
        // on the screen.
        XReparentWindow(display, window, frame, extents.left, extents.top);
        if (tellsExtents) {
            // The property's order is left, right, top, bottom, and its items are long because
            // Xlib takes format 32 that way.
            long told[] = { extents.left, extents.right, extents.top, extents.bottom };
            XChangeProperty(display, window, XInternAtom(display, "_NET_FRAME_EXTENTS", False), XA_CARDINAL, 32,
                PropModeReplace, reinterpret_cast<unsigned char*>(told), 4);
        }
        // Both have to be mapped for the window to show. These calls come from the client that
        // holds the redirection, so the server carries them out instead of sending them back as
        // map requests.
        XMapWindow(display, frame);
        XMapWindow(display, window);
        frames[window] = frame;
    }

    // Carries out a move or resize on the frame and the window together; fields whose bit is
    // missing from the mask keep their present value. Take the 410x335 frame at (100, 50) with 10
    // of side and 35 of top and bottom extents: a request for x 200 and width 500 alone gives a
    // 510x335 frame at (200, 50) holding a 500x300 window.
    void configure(const XConfigureRequestEvent& request)
    {
        auto framed = frames.find(request.window);
        if (framed == frames.end()) {
            // A window not shown yet is placed as it asks.
            XWindowChanges changes { request.x, request.y, request.width, request.height, request.border_width, 0, 0 };
            // Stacking bits are masked out, which is why the sibling and stack mode above can stay
            // zero.
            XConfigureWindow(display, request.window,
                static_cast<unsigned>(request.value_mask & (CWX | CWY | CWWidth | CWHeight | CWBorderWidth)), &changes);
            return;
        }
        // Asked of the server each time, since no copy of the frame's place is kept here and
        // moveFrame changes it too.
        auto frame = geometry(framed->second);
        if (!frame)
            return;
        int x = frame->x;
        int y = frame->y;
        if (request.value_mask & CWX)
            x = request.x;
        if (request.value_mask & CWY)
            y = request.y;
        unsigned windowWidth = frame->width - static_cast<unsigned>(extents.left + extents.right);
        unsigned windowHeight = frame->height - static_cast<unsigned>(extents.top + extents.bottom);
        if (request.value_mask & CWWidth)
            windowWidth = static_cast<unsigned>(request.width);
        if (request.value_mask & CWHeight)
            windowHeight = static_cast<unsigned>(request.height);
        XMoveResizeWindow(display, framed->second, x, y, windowWidth + static_cast<unsigned>(extents.left + extents.right),
            windowHeight + static_cast<unsigned>(extents.top + extents.bottom));
        XResizeWindow(display, request.window, windowWidth, windowHeight);
        // The real event of the resize gives a position relative to the frame, and none comes when
        // only the frame moved.
        tellPlace(request.window, x, y, windowWidth, windowHeight);
    }

    // Where a window stands in its parent, and its size.
    std::optional<XRectangle> geometry(::Window window) const
    {
        ::Window root = 0;
        int x = 0;
        int y = 0;
        unsigned width = 0;
        unsigned height = 0;
        unsigned border = 0;
        unsigned depth = 0;
        // Zero means the window is gone, and the callers then give up. For a frame the parent is
        // the root, so its place is a place on the screen.
        if (!XGetGeometry(display, window, &root, &x, &y, &width, &height, &border, &depth))
            return std::nullopt;
        return XRectangle { static_cast<short>(x), static_cast<short>(y), static_cast<unsigned short>(width),
            static_cast<unsigned short>(height) };
    }

    // A moved window learns where it stands from its manager.
    void tellPlace(::Window window, int frameX, int frameY, unsigned width, unsigned height)
    {
        XEvent event {};
        event.xconfigure.type = ConfigureNotify;
        event.xconfigure.event = window;
        event.xconfigure.window = window;
        // The position told is the window's own corner on the screen, not the frame's: a frame at
        // (200, 50) with 5 left and 30 top gives (205, 80).
        event.xconfigure.x = frameX + extents.left;
        event.xconfigure.y = frameY + extents.top;
        event.xconfigure.width = static_cast<int>(width);
        event.xconfigure.height = static_cast<int>(height);
        XSendEvent(display, window, False, StructureNotifyMask, &event);
    }

    // A window hidden or gone leaves its frame; shown again, it gets a new one.
    void release(::Window window, bool isDestroyed)
    {
        auto framed = frames.find(window);
        // Notices also come for windows that have no entry, such as a frame destroyed below, and
        // are passed over.
        if (framed == frames.end())
            return;
        if (!isDestroyed) {
            // The window must leave before its frame is destroyed, because destroying a window
            // destroys those inside it. It now stands at (0, 0), and its next frame starts there
            // unless it is moved meanwhile. A destroyed window has nothing left to move.
            XReparentWindow(display, window, DefaultRootWindow(display), 0, 0);
            XRemoveFromSaveSet(display, window);
        }
        XDestroyWindow(display, framed->second);
        frames.erase(framed);
    }
};

X11ReparentingManager::X11ReparentingManager(Extents extents, bool tellsExtents)
    : m_connection(std::make_unique<Connection>())
{
    m_connection->extents = extents;
    m_connection->tellsExtents = tellsExtents;
    auto* shown = gdk_display_get_default();
    if (!shown || !GDK_IS_X11_DISPLAY(shown))
        return;
    auto* display = XOpenDisplay(DisplayString(gdk_x11_display_get_xdisplay(shown)));
    if (!display)
        return;
    // One client of a display alone may take the requests to the root: a manager running refuses this one.
    bool isRefused = false;
    {
        // The refusal is an error that arrives later, so hasError() waits for it. The block ends
        // the error guard before the connection may be closed below, as the guard's destructor
        // still uses the display.
        X11ErrorsLetPass errors(display);
        XSelectInput(display, DefaultRootWindow(display), SubstructureRedirectMask | SubstructureNotifyMask);
        isRefused = errors.hasError();
    }
    if (isRefused) {
        XCloseDisplay(display);
        return;
    }
    m_connection->display = display;
}

X11ReparentingManager::~X11ReparentingManager()
{
    // The frames go with the connection; the windows in them go back to the root.
    if (m_connection->display)
        XCloseDisplay(m_connection->display);
}

bool X11ReparentingManager::isManaging() const { return m_connection->display; }

void X11ReparentingManager::answer()
{
    auto* display = m_connection->display;
    if (!display)
        return;
    // A window can vanish between its request and the answer to it; the errors from that must not
    // end the test process.
    X11ErrorsLetPass errors(display);
    // Handling an event can bring further ones into the queue, as calls that wait for a reply read
    // them in too. The loop takes those in the same pass.
    while (XPending(display)) {
        XEvent event;
        XNextEvent(display, &event);
        switch (event.type) {
        case MapRequest:
            m_connection->manage(event.xmaprequest.window);
            break;
        case ConfigureRequest:
            m_connection->configure(event.xconfigurerequest);
            break;
        case UnmapNotify:
            // Only the window's own unmapping; the frame's reports it too.
            if (event.xunmap.event != event.xunmap.window)
                m_connection->release(event.xunmap.window, false);
            break;
        case DestroyNotify:
            m_connection->release(event.xdestroywindow.window, true);
            break;
        default:
            break;
        }
    }
    XFlush(display);
}

bool X11ReparentingManager::moveFrame(GtkWindow* window, int x, int y)
{
    auto* display = m_connection->display;
    // Without a connection, and for a window with no frame or no X11 surface, the result is the
    // map's end, and the call returns false.
    auto framed = display ? m_connection->frames.find(x11WindowIdOf(window)) : m_connection->frames.end();
    if (framed == m_connection->frames.end())
        return false;
    X11ErrorsLetPass errors(display);
    XMoveWindow(display, framed->second, x, y);
    XWindowAttributes attributes;
    // Moving the frame leaves the window's place inside it unchanged, so the server sends the
    // window no event. It has to be told where it now stands.
    if (XGetWindowAttributes(display, framed->first, &attributes))
        m_connection->tellPlace(framed->first, x, y, static_cast<unsigned>(attributes.width), static_cast<unsigned>(attributes.height));
    // Checking for errors also waits for the server, so the frame has moved by the time this
    // returns.
    return !errors.hasError();
}

std::optional<std::pair<int, int>> X11ReparentingManager::framePlace(GtkWindow* window)
{
    auto* display = m_connection->display;
    auto framed = display ? m_connection->frames.find(x11WindowIdOf(window)) : m_connection->frames.end();
    if (framed == m_connection->frames.end())
        return std::nullopt;
    X11ErrorsLetPass errors(display);
    auto frame = m_connection->geometry(framed->second);
    if (!frame)
        return std::nullopt;
    return std::pair<int, int> { frame->x, frame->y };
}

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
    // Translating from the root to itself leaves the point as it is, but also yields the root's
    // topmost child there. Zero means bare root, where there is nothing to rise over.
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

// Turns the point into root coordinates, makes sure no other process's window covers it, and then
// fakes the motion. The surface must be shown where it is meant to be by then, as the place is
// read from the server at this moment.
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
    // With a surface transform of (20, 20), the native's point (10, 10) is (30, 30) in the X
    // window. Fractions are cut off.
    XTranslateCoordinates(display, xid, DefaultRootWindow(display), static_cast<int>(x + surfaceX), static_cast<int>(y + surfaceY), &rootX, &rootY, &child);
    raiseOverOthersAt(surface, rootX, rootY);
    // The -1 means the screen the pointer is on. The last argument of the XTest calls here is a
    // delay, and CurrentTime is zero, so the events happen at once.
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
    // An image of the root includes the windows shown on it, so popovers over the window appear as
    // well. The rectangle has to lie wholly on the screen, or the server refuses it.
    auto* image = XGetImage(display, DefaultRootWindow(display), rootX, rootY, static_cast<unsigned>(attributes.width),
        static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (!image)
        return {};
    // The caller's width and height are written only once the image has been read; on failure they
    // keep their old values.
    width = attributes.width;
    height = attributes.height;
    std::vector<unsigned char> pixels(static_cast<std::size_t>(width * height * 4));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            auto pixel = XGetPixel(image, x, y);
            // Rows follow each other without padding, four bytes a pixel: in a picture 400 wide,
            // the pixel at (3, 2) starts at byte 3212.
            auto* out = &pixels[static_cast<std::size_t>((y * width + x) * 4)];
            // Reads the pixel as eight bits each of red, green and blue with blue lowest: 0x336699
            // becomes 99, 66, 33 and then ff, as the screen is always opaque.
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
    // Brings in any error still on its way before the former handler is put back.
    XSync(display.get(), False);
    XSetErrorHandler(kept);
    return pixels;
}

// The window only tells which display to use. The press lands wherever the pointer is, so move it
// first, and the button stays down until x11ReleaseButton.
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
    if (!heldKeysym)
        return x11TypeKeyHolding(window, keysym, {});
    return x11TypeKeyHolding(window, keysym, { heldKeysym });
}

// A keysym is turned into the key that carries it, not into the modifiers it needs: for a capital
// letter, Shift must be among the held keys. The keys go to whatever has the keyboard, not
// necessarily to this window.
bool x11TypeKeyHolding(GtkWindow* window, unsigned keysym, std::initializer_list<unsigned> heldKeysyms)
{
    auto* display = x11DisplayOf(window);
    auto keycode = display ? XKeysymToKeycode(display, keysym) : 0;
    if (!keycode)
        return false;
    std::vector<KeyCode> held;
    for (auto heldKeysym : heldKeysyms) {
        // Every key is looked up before any is pressed, so a keysym missing from the keyboard ends
        // the call with no key left down.
        held.push_back(XKeysymToKeycode(display, heldKeysym));
        if (!held.back())
            return false;
    }
    for (auto heldKeycode : held)
        XTestFakeKeyEvent(display, heldKeycode, True, CurrentTime);
    XTestFakeKeyEvent(display, keycode, True, CurrentTime);
    XTestFakeKeyEvent(display, keycode, False, CurrentTime);
    // Let go in reverse order, as a hand would: Control and Shift around T go down as Control,
    // Shift, T and come up as T, Shift, Control.
    for (auto heldKeycode = held.rbegin(); heldKeycode != held.rend(); ++heldKeycode)
        XTestFakeKeyEvent(display, *heldKeycode, False, CurrentTime);
    XFlush(display);
    return true;
}

// Only asks: the message goes to the window's program, which decides whether to close. True means
// that the message was sent, not that the window is gone.
bool x11CloseAsAWindowManager(GtkWindow* window)
{
    auto* display = x11DisplayOf(window);
    if (!display)
        return false;
    auto xid = gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(window)));
    XEvent message {};
    message.xclient.type = ClientMessage;
    message.xclient.window = xid;
    message.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    message.xclient.format = 32;
    message.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    message.xclient.data.l[1] = CurrentTime;
    // With no event mask, the server delivers the message to the client that created the window,
    // whatever that client has selected.
    XSendEvent(display, xid, False, NoEventMask, &message);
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
    // A missing part counts as empty, but the space between them stays. The text is a copy, so
    // Xlib's two strings can be freed after it.
    std::string text = std::string(hint.res_name ? hint.res_name : "") + " " + (hint.res_class ? hint.res_class : "");
    XFree(hint.res_name);
    XFree(hint.res_class);
    return text;
}

// Compares places in the root's list of children. A window inside a manager's frame is not a child
// of the root, so it is not found and the answer is false.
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
    // A later place in the list is higher on the screen. The same window given twice is not over
    // itself.
    return upperAt != stacked.end() && lowerAt != stacked.end() && upperAt > lowerAt;
}

} // namespace vu::test
