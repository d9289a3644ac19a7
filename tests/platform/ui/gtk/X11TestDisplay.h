#pragma once

#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

typedef struct _GtkWindow GtkWindow;
typedef struct _GtkNative GtkNative;

namespace vu::test {

// What the tests do on the X server that shows their windows (false when a window is not on
// an X11 display).
//
// A window manager's part, for displays that run none: the window maximised to the screen with
// the state a window manager sets, or given back its own size.
bool x11MaximizeAsAWindowManager(GtkWindow*, bool maximized);
// A window manager's answers to the window's requests to fill the screen or leave it (the
// _NET_WM_STATE messages a window sends to the screen's root): from its making on, the requests
// that came are carried out each time answer() runs, as a window manager would (the window's
// state and size).
class X11FullscreenAnswers {
public:
    explicit X11FullscreenAnswers(GtkWindow*);
    ~X11FullscreenAnswers();
    void answer();

private:
    struct Connection;
    std::unique_ptr<Connection> m_connection;
    GtkWindow* m_window;
};
// A reparenting window manager's part, for displays that run none: while it lives, every window
// mapped on the display is put into a frame of its own (a larger window holding it at an offset,
// where a title bar and borders would be), and a window's request to move puts its frame's corner
// at the point asked for, as a manager does for a window of the default gravity. The requests that
// came are carried out each time answer() runs. One that `tellsExtents` says how far its frames
// reach beyond the window (_NET_FRAME_EXTENTS), as most managers do.
class X11ReparentingManager {
public:
    struct Extents {
        int left { 0 };
        int right { 0 };
        int top { 0 };
        int bottom { 0 };
    };
    X11ReparentingManager(Extents, bool tellsExtents);
    ~X11ReparentingManager();
    // False when the display is no X11 display or has a window manager already.
    bool isManaging() const;
    void answer();
    // A person's drag of the window's title bar: the frame's corner moved to the point.
    bool moveFrame(GtkWindow*, int x, int y);
    // Where the corner of the window's frame stands on the screen; nothing while it has none.
    std::optional<std::pair<int, int>> framePlace(GtkWindow*);

private:
    struct Connection;
    std::unique_ptr<Connection> m_connection;
};
// A person's mouse, through the server's test extension, so that GTK and the web engine take
// it as any other input: the pointer moved to a point of the window (in its own coordinates),
// a button pressed there or let go.
bool x11MovePointer(GtkWindow*, double x, double y);
// The same in a popover's or window's own coordinates, where that surface stands.
bool x11MovePointerIn(GtkNative*, double x, double y);
bool x11PressButton(GtkWindow*, unsigned button);
bool x11ReleaseButton(GtkWindow*, unsigned button);
// A person's key (a keysym: GDK_KEY_Escape) pressed and let go on the keyboard, so that it
// reaches whatever holds the keyboard, a popover included; held down around it, a second key
// (GDK_KEY_Control_L) when one is given.
bool x11TypeKey(GtkWindow*, unsigned keysym, unsigned heldKeysym = 0);
// The same with several keys held down around it (GDK_KEY_Control_L and GDK_KEY_Shift_L).
bool x11TypeKeyHolding(GtkWindow*, unsigned keysym, std::initializer_list<unsigned> heldKeysyms);
// A window manager's close of the window (its close button, Alt+F4): the WM_DELETE_WINDOW
// message, which GTK takes as a request to close.
bool x11CloseAsAWindowManager(GtkWindow*);
// The window's class as the desktop reads it (WM_CLASS): its instance and class names joined by
// a space; empty when the window has none or is not on X11.
std::string x11WindowClass(GtkWindow*);
// Whether the server stacks the first window over the second, as a display without a window manager
// shows them: a window mapped or raised later stands over one mapped before.
bool x11StandsOver(GtkWindow* upper, GtkWindow* lower);
// What the screen shows where the window stands, popovers and menus over it included, as 32-bit
// pixels in cairo's order (blue, green, red, alpha); empty when the screen cannot be read.
std::vector<unsigned char> x11ScreenPixels(GtkWindow*, int& width, int& height);
// The same where a window of another program stands (its X11 id), on the display that DISPLAY
// names; empty when it cannot be read (the window is gone).
std::vector<unsigned char> x11ScreenPixelsOfWindow(unsigned long window, int& width, int& height);

} // namespace vu::test
