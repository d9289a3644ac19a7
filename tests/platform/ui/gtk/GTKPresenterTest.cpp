/*
 * Puts a platform window on a real GTK display, drives it with input and reads back what was
 * drawn. A test starts with show() or present(), which make the presenter that nearly all the
 * other helpers dereference. Whatever changes the screen then goes through settle(), which flushes
 * the presenter and drains GTK's main context until a condition holds. Input takes one of two
 * ways: signals emitted straight on the presenter's event controllers, or pointer events sent
 * through the X server. Pictures come either from a widget's render nodes or from the pixels of
 * the screen.
 */
#include "GTKPresenterTest.h"

#include "platform/ui/gtk/X11TestDisplay.h"

#include "platform/runloop/RunLoop.h"
#include "platform/ui/Application.h"

#include "support/RunUntil.h"

#include <algorithm>
#include <optional>
#include <set>
#include <tuple>
#include <utility>

namespace vu::test {

using namespace platform;

void GTKPresenterTest::SetUp()
{
    // Being static, the answer is worked out at the first test and kept for the rest of the
    // process.
    static const bool hasDisplay = gtk_init_check();
    if (!hasDisplay)
        GTEST_SKIP() << "GTK needs a display (run under xvfb-run)";
    m_bridge = std::make_unique<GLibRunLoopBridge>();
}

// Takes things down in the reverse order of their making: the presenter before the window it
// shows, and the bridge last, so that work queued by the closing still runs in runUntilIdle().
// After a skipped SetUp() the members are null, which the resets and the check of the window allow
// for.
void GTKPresenterTest::TearDown()
{
    m_presenter.reset();
    if (m_window) {
        m_window->close();
        m_window->setRootViewController(nullptr);
    }
    m_window.reset();
    Application::shared().reset();
    RunLoop::main().runUntilIdle();
    m_bridge.reset();
}

bool GTKPresenterTest::show(std::shared_ptr<platform::ViewController> root, platform::Size size)
{
    auto window = std::make_shared<Window>(Rect { {}, size });
    window->setRootViewController(std::move(root));
    window->makeKeyAndVisible();
    return present(std::move(window));
}

bool GTKPresenterTest::present(std::shared_ptr<Window> window)
{
    // The member is set before the presenter is made, so TearDown() closes the window even when
    // create() fails.
    m_window = std::move(window);
    auto presenter = GTKWindowPresenter::create(m_window);
    if (!presenter)
        return false;
    m_presenter = std::move(*presenter);
    return settle([&] { return gtk_widget_get_mapped(GTK_WIDGET(m_presenter->nativeWindow())); });
}

// Each pass hands the presenter's changes to GTK first, then runs what GTK has ready without
// blocking, and looks at the condition last, so the condition sees the result of both. With no
// condition one pass is enough. It needs a live presenter, so it can't be used after
// endPresenter().
bool GTKPresenterTest::settle(const std::function<bool()>& condition, double seconds)
{
    auto done = [&] {
        m_presenter->flush();
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        return !condition || condition();
    };
    return runUntil(done, seconds);
}

bool GTKPresenterTest::settleFrame()
{
    settle();
    auto* clock = gtk_widget_get_frame_clock(GTK_WIDGET(m_presenter->nativeWindow()));
    if (!clock)
        return false;
    bool painted = false;
    // The swapped connection passes the address of the flag as the first argument, which is why
    // the callback takes just that. The flag lives on this stack frame, so the handler has to be
    // disconnected before the return.
    auto handler = g_signal_connect_swapped(clock, "after-paint", G_CALLBACK(+[](bool* painted) { *painted = true; }), &painted);
    // Asks for a frame even if nothing is waiting to be drawn; without it "after-paint" might not
    // come and the wait would run out.
    gdk_frame_clock_request_phase(clock, GDK_FRAME_CLOCK_PHASE_LAYOUT);
    bool framed = settle([&] { return painted; });
    g_signal_handler_disconnect(clock, handler);
    return framed;
}

namespace {

// A widget just made has no size until GTK lays it out, on a later frame.
bool gtkWidgetIsLaidOut(GtkWidget* widget)
{
    return gtk_widget_get_width(widget) > 0 || gtk_widget_get_height(widget) > 0;
}

// Tests the root itself before its children, so the outermost match wins and the root can be its
// own answer. A null root gives null, which lets callers pass on a failed lookup.
template <typename Match> GtkWidget* findWidget(GtkWidget* root, const Match& match)
{
    if (!root)
        return nullptr;
    if (match(root))
        return root;
    for (auto* child = gtk_widget_get_first_child(root); child; child = gtk_widget_get_next_sibling(child)) {
        if (auto* found = findWidget(child, match))
            return found;
    }
    return nullptr;
}

} // namespace

GtkWidget* GTKPresenterTest::findLabel(GtkWidget* root, std::string_view text)
{
    return findWidget(root, [&](GtkWidget* widget) {
        return GTK_IS_LABEL(widget) && gtk_widget_get_mapped(widget) && gtk_label_get_text(GTK_LABEL(widget)) == text;
    });
}

GtkWidget* GTKPresenterTest::findButton(GtkWidget* root, std::string_view name)
{
    return findWidget(root, [&](GtkWidget* widget) {
        if (!GTK_IS_BUTTON(widget) || !gtk_widget_get_mapped(widget))
            return false;
        // The tooltip is compared first, as an icon button may have no label; the null check
        // matters because a button without a tooltip gives null. Otherwise a mapped label anywhere
        // inside the button can carry the name.
        auto* tooltip = gtk_widget_get_tooltip_text(widget);
        if (tooltip && name == tooltip)
            return true;
        return findLabel(widget, name) != nullptr;
    });
}

GtkWidget* GTKPresenterTest::findOfType(GtkWidget* root, GType type)
{
    return findWidget(root, [&](GtkWidget* widget) { return G_TYPE_CHECK_INSTANCE_TYPE(widget, type) && gtk_widget_get_mapped(widget); });
}

GtkWidget* GTKPresenterTest::otherWindow()
{
    auto* windows = gtk_window_get_toplevels();
    GtkWidget* found = nullptr;
    for (guint index = 0; index < g_list_model_get_n_items(windows) && !found; ++index) {
        auto* window = GTK_WIDGET(g_list_model_get_item(windows, index));
        // Being transient for the presenter's window is what ties an alert to this test; other
        // toplevels are passed over.
        if (window != GTK_WIDGET(m_presenter->nativeWindow()) && gtk_widget_get_visible(window) && GTK_IS_WINDOW(window)
            && gtk_window_get_transient_for(GTK_WINDOW(window)) == m_presenter->nativeWindow())
            found = window;
        // Gives back the reference the list handed out. The returned pointer is therefore borrowed
        // and holds as long as GTK keeps the window.
        g_object_unref(window);
    }
    return found;
}

// The point must lie inside the picture, as the index isn't checked. Rows follow each other
// without padding: in a picture 400 wide, (200, 60) starts at byte (60 * 400 + 200) * 4 = 96800.
Picture::Colour Picture::at(int x, int y) const
{
    // Cairo's order: blue, green, red, alpha in memory.
    auto* pixel = &bytes[static_cast<std::size_t>((y * width + x) * 4)];
    return { pixel[2], pixel[1], pixel[0], pixel[3] };
}

namespace {

template <typename Visit> void forEachPixel(const Picture& picture, platform::Rect rect, const Visit& visit)
{
    // Casts cut off the fraction and the far edges are left out: a rectangle from x 10.7 to 20.2
    // visits columns 10 to 19. One wholly outside the picture visits nothing.
    int minX = std::max(0, static_cast<int>(rect.minX()));
    int minY = std::max(0, static_cast<int>(rect.minY()));
    int maxX = std::min(picture.width, static_cast<int>(rect.maxX()));
    int maxY = std::min(picture.height, static_cast<int>(rect.maxY()));
    for (int y = minY; y < maxY; ++y) {
        for (int x = minX; x < maxX; ++x)
            visit(picture.at(x, y));
    }
}

} // namespace

int Picture::darkPixels(platform::Rect rect) const
{
    int dark = 0;
    forEachPixel(*this, rect, [&](Colour colour) {
        // A grey of 90 sums to 270 and counts, one of 100 sums to 300 and doesn't. Pure red, at
        // 255, counts as dark too.
        if (colour.red + colour.green + colour.blue < 300)
            ++dark;
    });
    return dark;
}

std::size_t Picture::colours(platform::Rect rect) const
{
    // Alpha is part of the key, so the same red, green and blue at two opacities are two colours.
    // An empty area gives 0.
    std::set<std::tuple<int, int, int, int>> seen;
    forEachPixel(*this, rect, [&](Colour colour) { seen.insert({ colour.red, colour.green, colour.blue, colour.alpha }); });
    return seen.size();
}

Picture GTKPresenterTest::picture(GtkWidget* widget)
{
    Picture picture;
    if (!widget || !settle([&] { return gtk_widget_get_mapped(widget) && gtk_widget_get_width(widget) > 0; }))
        return picture;
    // The paintable takes the widget's picture when GTK next draws it.
    auto* paintable = gtk_widget_paintable_new(widget);
    int width = gtk_widget_get_width(widget);
    int height = gtk_widget_get_height(widget);
    GskRenderNode* node = nullptr;
    gtk_widget_queue_draw(widget);
    // A paintable that has nothing to show yet leaves the snapshot empty and the node null, so a
    // new snapshot is taken on each pass until GTK has drawn the widget.
    settle([&] {
        auto* snapshot = gtk_snapshot_new();
        gdk_paintable_snapshot(paintable, snapshot, width, height);
        node = gtk_snapshot_free_to_node(snapshot);
        return node != nullptr;
    });
    g_object_unref(paintable);
    if (!node)
        return picture;
    auto* texture = gsk_renderer_render_texture(gtk_native_get_renderer(gtk_widget_get_native(widget)), node, nullptr);
    gsk_render_node_unref(node);
    if (!texture)
        return picture;
    picture.width = gdk_texture_get_width(texture);
    picture.height = gdk_texture_get_height(texture);
    picture.bytes.resize(static_cast<std::size_t>(picture.width * picture.height * 4));
    // The row length of exactly width * 4 bytes matches the indexing in Picture::at().
    gdk_texture_download(texture, picture.bytes.data(), static_cast<gsize>(picture.width * 4));
    if (auto* folder = g_getenv("VU_TEST_PICTURES")) {
        // The running number keeps several pictures of one test from overwriting each other.
        static int count = 0;
        auto path = std::string(folder) + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + "-"
            + std::to_string(++count) + ".png";
        gdk_texture_save_to_png(texture, path.c_str());
    }
    g_object_unref(texture);
    return picture;
}

Picture GTKPresenterTest::screen()
{
    Picture picture;
    auto* window = m_presenter->nativeWindow();
    // Drawn first: a frame of each surface that waits for its turn.
    for (int turn = 0; turn < 3; ++turn) {
        gtk_widget_queue_draw(GTK_WIDGET(window));
        settle();
    }
    picture.bytes = x11ScreenPixels(window, picture.width, picture.height);
    if (auto* folder = g_getenv("VU_TEST_PICTURES"); folder && !picture.bytes.empty()) {
        static int count = 0;
        auto* bytes = g_bytes_new(picture.bytes.data(), picture.bytes.size());
        // The format names the same blue, green, red, alpha order that Picture::at() reads.
        auto* texture = gdk_memory_texture_new(picture.width, picture.height, GDK_MEMORY_B8G8R8A8, bytes, static_cast<gsize>(picture.width * 4));
        // A test of a table of cases is named with its row after a "/".
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::ranges::replace(name, '/', '-');
        auto path = std::string(folder) + "/" + name + "-screen-" + std::to_string(++count) + ".png";
        gdk_texture_save_to_png(texture, path.c_str());
        g_object_unref(texture);
        g_bytes_unref(bytes);
    }
    return picture;
}

// Adds up the way from the widget to its surface and from there to the window's surface, then
// takes off the window's own offset in its surface. With a popup at x 30, its content offset 5,
// the widget at 12 and the window's offset 8, the result is 30 + 5 + 12 - 8 = 39.
std::optional<platform::Rect> GTKPresenterTest::screenRectOf(GtkWidget* widget)
{
    auto* native = widget ? gtk_widget_get_native(widget) : nullptr;
    auto* window = m_presenter->nativeWindow();
    if (!native || !gtk_widget_get_mapped(widget) || !gtkWidgetIsLaidOut(widget))
        return std::nullopt;
    // A popup's surface is placed against its parent's surface.
    double x = 0;
    double y = 0;
    // Nested popups add one offset each until a surface that is no popup ends the walk. For a
    // widget of the window itself nothing is added and the two surface offsets cancel out.
    for (auto* surface = gtk_native_get_surface(native); surface && GDK_IS_POPUP(surface);
         surface = gdk_popup_get_parent(GDK_POPUP(surface))) {
        x += gdk_popup_get_position_x(GDK_POPUP(surface));
        y += gdk_popup_get_position_y(GDK_POPUP(surface));
    }
    double originX = 0;
    double originY = 0;
    gtk_native_get_surface_transform(native, &originX, &originY);
    double windowX = 0;
    double windowY = 0;
    gtk_native_get_surface_transform(GTK_NATIVE(window), &windowX, &windowY);
    graphene_rect_t bounds;
    if (!gtk_widget_compute_bounds(widget, GTK_WIDGET(native), &bounds))
        return std::nullopt;
    return platform::Rect { { x + originX + bounds.origin.x - windowX, y + originY + bounds.origin.y - windowY },
        { bounds.size.width, bounds.size.height } };
}

std::optional<platform::Rect> GTKPresenterTest::rectIn(const platform::View& view, GtkWidget* ancestor)
{
    auto* widget = widgetFor(view);
    graphene_rect_t bounds;
    if (!widget || !gtkWidgetIsLaidOut(widget) || !ancestor || !gtk_widget_compute_bounds(widget, ancestor, &bounds))
        return std::nullopt;
    return platform::Rect { { bounds.origin.x, bounds.origin.y }, { bounds.size.width, bounds.size.height } };
}

void GTKPresenterTest::maximizeAsAWindowManager(bool maximized)
{
    ASSERT_TRUE(x11MaximizeAsAWindowManager(m_presenter->nativeWindow(), maximized)) << "the tests' display is an X server";
}

// Returns the first controller of the type, borrowed from the widget. The template argument and
// the GType must name the same class, since the cast relies on the type check alone.
template <typename Controller> Controller* GTKPresenterTest::controllerOf(GtkWidget* widget, GType type)
{
    auto* controllers = gtk_widget_observe_controllers(widget);
    Controller* found = nullptr;
    for (guint index = 0; index < g_list_model_get_n_items(controllers) && !found; ++index) {
        auto* controller = g_list_model_get_item(controllers, index);
        if (G_TYPE_CHECK_INSTANCE_TYPE(controller, type))
            found = reinterpret_cast<Controller*>(controller);
        g_object_unref(controller);
    }
    g_object_unref(controllers);
    return found;
}

void GTKPresenterTest::click(GtkWidget* widget)
{
    ASSERT_TRUE(widget);
    gtk_widget_activate(widget);
}

// A popover has its own content to take clicks, so the nearest popover ancestor decides; a null
// widget or one outside popovers falls back to the window's root widget.
GtkWidget* GTKPresenterTest::gestureRoot(GtkWidget* widget)
{
    auto* popover = widget ? gtk_widget_get_ancestor(widget, GTK_TYPE_POPOVER) : nullptr;
    return popover ? gtk_popover_get_child(GTK_POPOVER(popover)) : rootWidget();
}

std::pair<double, double> GTKPresenterTest::rootPoint(View& view, GtkWidget* root)
{
    // The model's own idea of the middle, in window coordinates, stands in when the view has no
    // widget or GTK can't place it relative to the root.
    auto center = view.convertPoint({ view.bounds().midX(), view.bounds().midY() }, nullptr);
    auto* widget = widgetFor(view);
    double x = center.x;
    double y = center.y;
    // The widget's own idea of where it is, so the point is where GTK shows the view.
    if (widget) {
        graphene_point_t local = GRAPHENE_POINT_INIT(static_cast<float>(view.bounds().width() / 2), static_cast<float>(view.bounds().height() / 2));
        graphene_point_t inRoot;
        if (gtk_widget_compute_point(widget, root, &local, &inRoot)) {
            x = inRoot.x;
            y = inRoot.y;
        }
    }
    return { x, y };
}

void GTKPresenterTest::clickAt(View& view)
{
    auto* root = gestureRoot(widgetFor(view));
    auto [x, y] = rootPoint(view, root);
    auto* gesture = controllerOf<GtkGestureClick>(root, GTK_TYPE_GESTURE_CLICK);
    ASSERT_TRUE(gesture);
    // Emitting runs the handlers before it returns, with a press count of 1 and the point in the
    // root's coordinates.
    g_signal_emit_by_name(gesture, "released", 1, x, y);
}

void GTKPresenterTest::clickAt(GtkWidget* widget)
{
    ASSERT_TRUE(widget);
    auto* root = gestureRoot(widget);
    // A widget the presenter has just made (a row a list gained) has no place until GTK's next
    // layout, and its middle would be the popover's corner, where another row may stand: click
    // once it is shown at a place that stays put from one look to the next.
    graphene_point_t inRoot {};
    std::optional<std::pair<float, float>> lastPlace;
    ASSERT_TRUE(settle([&] {
        graphene_point_t middle = GRAPHENE_POINT_INIT(static_cast<float>(gtk_widget_get_width(widget)) / 2,
            static_cast<float>(gtk_widget_get_height(widget)) / 2);
        if (!gtk_widget_get_mapped(widget) || gtk_widget_get_width(widget) <= 0
            || !gtk_widget_compute_point(widget, root, &middle, &inRoot)) {
            lastPlace.reset();
            return false;
        }
        std::pair place { inRoot.x, inRoot.y };
        // If the looks give (40, 60), (40, 90) and (40, 90), the third one ends the wait. The
        // first can't, as there is no earlier place to equal, and a look that finds no place
        // starts the count over.
        bool stayed = lastPlace == place;
        lastPlace = place;
        return stayed;
    })) << "the widget is never shown at a place of its own";
    auto* gesture = controllerOf<GtkGestureClick>(root, GTK_TYPE_GESTURE_CLICK);
    ASSERT_TRUE(gesture);
    g_signal_emit_by_name(gesture, "released", 1, static_cast<double>(inRoot.x), static_cast<double>(inRoot.y));
}

void GTKPresenterTest::longPressAt(View& view)
{
    // A press held at the view's middle until the presenter's long-press gesture has seen it.
    auto* root = gestureRoot(widgetFor(view));
    auto* gesture = controllerOf<GtkGestureLongPress>(root, GTK_TYPE_GESTURE_LONG_PRESS);
    ASSERT_TRUE(gesture);
    bool pressed = false;
    auto handler = g_signal_connect_swapped(gesture, "pressed", G_CALLBACK(+[](bool* pressed) { *pressed = true; }), &pressed);
    auto* widget = widgetFor(view);
    bool held = mouseHold(widget, gtk_widget_get_width(widget) / 2.0, gtk_widget_get_height(widget) / 2.0, [&] { return pressed; });
    g_signal_handler_disconnect(gesture, handler);
    EXPECT_TRUE(held) << "the press became a long press";
}

namespace {

// Moves the pointer over the point of the widget; false when it is not shown on an X11 display.
bool movePointerTo(GtkWindow* window, GtkWidget* widget, double x, double y)
{
    graphene_point_t local = GRAPHENE_POINT_INIT(static_cast<float>(x), static_cast<float>(y));
    graphene_point_t inNative;
    // A widget of a popover is found where the popover's own surface stands.
    auto* native = widget ? gtk_widget_get_native(widget) : nullptr;
    // Widgets in the window, and those without a native, are measured against the window passed
    // in; a popover stays its own native, so the point is relative to its surface's widget.
    if (!native || GTK_IS_WINDOW(native))
        native = GTK_NATIVE(window);
    if (!widget || !gtk_widget_compute_point(widget, GTK_WIDGET(native), &local, &inNative))
        return false;
    return x11MovePointerIn(native, inNative.x, inNative.y);
}

} // namespace

void GTKPresenterTest::mouseClick(GtkWidget* widget, double x, double y, guint button)
{
    // A widget of another window (an alert's button) is clicked where that window stands.
    auto* root = widget ? gtk_widget_get_root(widget) : nullptr;
    auto* window = root && GTK_IS_WINDOW(root) ? GTK_WINDOW(root) : m_presenter->nativeWindow();
    ASSERT_TRUE(settleFrame());
    ASSERT_TRUE(movePointerTo(window, widget, x, y)) << "the window is shown on an X server";
    // Lets GTK take in the pointer's move before the press, so the widget under the pointer is up
    // to date when the button goes down.
    settle();
    // Let go at once, as a quick click does: how long the loop is busy says nothing of a hand.
    x11PressButton(window, button);
    x11ReleaseButton(window, button);
    settle();
}

bool GTKPresenterTest::mouseHold(GtkWidget* widget, double x, double y, const std::function<bool()>& until)
{
    auto* window = m_presenter->nativeWindow();
    if (!settleFrame() || !movePointerTo(window, widget, x, y))
        return false;
    settle();
    x11PressButton(window, GDK_BUTTON_PRIMARY);
    bool held = settle(until);
    // Released whether or not the condition came true, so a hold that timed out doesn't leave the
    // button down for what follows.
    x11ReleaseButton(window, GDK_BUTTON_PRIMARY);
    settle();
    return held;
}

void GTKPresenterTest::typeInto(GtkWidget* editable, std::string_view text)
{
    ASSERT_TRUE(editable && GTK_IS_EDITABLE(editable));
    gtk_widget_grab_focus(editable);
    // Read after the focus is taken, as that may move the cursor. The position counts characters
    // while the length passed below counts bytes: "é" is 1 of the first and 2 of the second in
    // UTF-8.
    int position = gtk_editable_get_position(GTK_EDITABLE(editable));
    gtk_editable_insert_text(GTK_EDITABLE(editable), std::string(text).c_str(), static_cast<int>(text.size()), &position);
}

// Emits on the first key controller of the window itself, with a key code of 0, so a handler has
// to go by the key value. The result says whether a handler took the key; with no controller the
// expectation fails and the answer is false.
bool GTKPresenterTest::pressKey(guint keyval, GdkModifierType modifiers)
{
    auto* keys = controllerOf<GtkEventControllerKey>(GTK_WIDGET(m_presenter->nativeWindow()), GTK_TYPE_EVENT_CONTROLLER_KEY);
    EXPECT_TRUE(keys);
    gboolean handled = FALSE;
    if (keys)
        g_signal_emit_by_name(keys, "key-pressed", keyval, 0u, modifiers, &handled);
    return handled;
}

} // namespace vu::test
