#pragma once

#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "platform/ui/gtk/GTKWindowPresenter.h"
#include "platform/web/webkitgtk/GLibRunLoopBridge.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vu::test {

// What GTK draws for a widget (and its children), as a person sees it, read pixel by pixel.
struct Picture {
    struct Colour {
        int red { 0 };
        int green { 0 };
        int blue { 0 };
        int alpha { 0 };
        bool operator==(const Colour&) const = default;
    };
    int width { 0 };
    int height { 0 };
    std::vector<guchar> bytes;
    Colour at(int x, int y) const;
    // Pixels of the rectangle (clipped to the picture) whose colour sum is below 300 (text,
    // lines, icons on a light background).
    int darkPixels(platform::Rect) const;
    // How many colours the rectangle shows: 1 for a blank area.
    std::size_t colours(platform::Rect) const;
};

// A test of the GTK presenter: a headless window with a root screen, shown by a presenter in
// a real GtkWindow. It skips without a display. Input is given as GTK gives it: signals of
// the widgets and event controllers the presenter made.
class GTKPresenterTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Shows the screen in a window of the size; false (the test skips) without a display.
    bool show(std::shared_ptr<platform::ViewController>, platform::Size = { 1024, 768 });
    // Shows a window that exists already (a scene's).
    bool present(std::shared_ptr<platform::Window>);
    // Runs GTK's and the platform's pending work until the condition holds; false when it does
    // not within the seconds (times the tests' time scale).
    bool settle(const std::function<bool()>& condition = {}, double seconds = 30);

    platform::Window& window() { return *m_window; }
    platform::GTKWindowPresenter& presenter() { return *m_presenter; }
    // Ends the presenter and its window before the test does.
    void endPresenter() { m_presenter.reset(); }
    GtkWidget* widgetFor(const platform::View& view) { return m_presenter->widgetFor(view); }
    GtkWidget* rootWidget() { return widgetFor(*m_window); }

    // Widgets found by what they show, depth first from a root (the window when none).
    static GtkWidget* findLabel(GtkWidget* root, std::string_view text);
    static GtkWidget* findButton(GtkWidget* root, std::string_view labelOrTooltip);
    static GtkWidget* findOfType(GtkWidget* root, GType);
    // The top-level windows GTK has open besides the presenter's (alerts).
    GtkWidget* otherWindow();

    // Draws the widget as GTK shows it next; nothing (an empty picture) while it has no size.
    Picture picture(GtkWidget*);
    // What the screen shows where the window stands, popovers over it included, in the window's
    // coordinates, once GTK has drawn its pending changes.
    Picture screen();
    // Where a popover (or any widget of another surface over the window) stands on the screen,
    // in the window's coordinates; nothing until GTK has laid the widget out.
    std::optional<platform::Rect> screenRectOf(GtkWidget*);
    // Where the view's widget stands in the widget's coordinates (its picture's); nothing until
    // GTK has laid the widget out, which a widget just made waits for until a later frame.
    std::optional<platform::Rect> rectIn(const platform::View&, GtkWidget* ancestor);

    // What a window manager does, which the tests' display has none of: the window maximised
    // to the screen's size (or given back its own size), with the state a window manager sets.
    void maximizeAsAWindowManager(bool);

    // Input as a person gives it. A click at a view, or at the middle of a shown widget (a row's
    // label), goes to the presenter's gesture of the window or popover that shows it.
    void click(GtkWidget*);
    void clickAt(platform::View&);
    void clickAt(GtkWidget*);
    void longPressAt(platform::View&);
    // A person's mouse on the shown window, through the X server, so that GTK and the web
    // engine take it as any other input: a click of the button at a point of the widget, and a
    // press there held until the condition holds.
    void mouseClick(GtkWidget*, double x, double y, guint button = GDK_BUTTON_PRIMARY);
    bool mouseHold(GtkWidget*, double x, double y, const std::function<bool()>& until);
    void typeInto(GtkWidget* editable, std::string_view text);
    bool pressKey(guint keyval, GdkModifierType);
    // Waits for a frame of the window after the pending work: GTK places what the presenter
    // changed at its next frame, and a widget's place read before it is the old one.
    bool settleFrame();

private:
    template <typename Controller> Controller* controllerOf(GtkWidget*, GType);
    // The widget that takes the clicks for the widget: the window's content, or the content of
    // the popover that shows it.
    GtkWidget* gestureRoot(GtkWidget*);
    std::pair<double, double> rootPoint(platform::View&, GtkWidget* root);

    std::unique_ptr<platform::GLibRunLoopBridge> m_bridge;
    std::shared_ptr<platform::Window> m_window;
    std::unique_ptr<platform::GTKWindowPresenter> m_presenter;
};

} // namespace vu::test
