/*
 * Shows page dots and page views in GTK and turns clicks and swipes into calls on the model. The
 * dots are made anew when the control's value changes, and each button carries its page number for
 * the shared click handler. A page view gets a swipe gesture, whose velocity decides whether and
 * which way its controller turns.
 */
#include "platform/ui/gtk/GTKPageMirrors.h"

#include "platform/ui/PageControl.h"
#include "platform/ui/PageViewController.h"
#include "platform/ui/gtk/GTKFrameWidget.h"

#include <cmath>
#include <fmt/format.h>

namespace platform {

namespace {

// Both the diameter of a dot and the gap between two, in pixels.
constexpr int kDotSize = 8;
// Slower finger movements are a drag, not a swipe (pixels a second).
constexpr double kSwipeVelocity = 300;

} // namespace

PageControlMirror::PageControlMirror(PageControl& dots, MirrorContext& context)
    : ViewMirror(dots, context, gtk_box_new(GTK_ORIENTATION_HORIZONTAL, kDotSize), Kind::Control)
{
    // Centred, the row keeps its natural size instead of stretching over the view's frame.
    gtk_widget_set_halign(control(), GTK_ALIGN_CENTER);
    gtk_widget_set_valign(control(), GTK_ALIGN_CENTER);
}

void PageControlMirror::clicked(GtkButton* button, gpointer data)
{
    auto& self = *static_cast<PageControlMirror*>(data);
    auto dots = std::dynamic_pointer_cast<PageControl>(self.view());
    // Clicks that arrive while the model is being applied are not a person's choice and are
    // dropped.
    if (!dots || self.m_context.isApplyingModel())
        return;
    dots->userSelectPage(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(button), "vu-page")));
}

void PageControlMirror::update(View& view, ViewChanges changes)
{
    ViewMirror::update(view, changes);
    auto& dots = static_cast<PageControl&>(view);
    if (!(changes & kViewChangeValue))
        return;
    // The old dots all go first, so the count, the order and the stored page numbers start afresh.
    // Zero pages leave the row empty.
    while (auto* child = gtk_widget_get_first_child(control()))
        gtk_box_remove(GTK_BOX(control()), child);
    for (int page = 0; page < dots.numberOfPages(); ++page) {
        auto* dot = gtk_button_new();
        gtk_widget_add_css_class(dot, "vu-page-dot");
        // With three pages and current page 1, dots 0 and 2 get the plain colour and dot 1 the
        // current one.
        auto colour = page == dots.currentPage() ? dots.currentPageIndicatorTintColor() : dots.pageIndicatorTintColor();
        // Doubled braces are fmt's escape for literal ones. The zero padding and the minimum sizes
        // undo the theme's button measures, which would make the dot larger.
        auto style = sharedStyle(fmt::format("* {{ min-width: {0}px; min-height: {0}px; padding: 0; border: none; "
                                             "border-radius: 50%; box-shadow: none; background: {1}; }}",
            kDotSize, cssColor(colour)));
        // The style context is deprecated in GTK, hence the silenced warnings; a provider added
        // there styles this one dot, so neighbours can differ in colour.
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        gtk_style_context_add_provider(gtk_widget_get_style_context(dot), GTK_STYLE_PROVIDER(style.get()),
            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        G_GNUC_END_IGNORE_DEPRECATIONS
        gtk_widget_set_valign(dot, GTK_ALIGN_CENTER);
        gtk_widget_set_focus_on_click(dot, FALSE);
        // Page 0 is stored as a null pointer, which reads back as 0 in clicked().
        g_object_set_data(G_OBJECT(dot), "vu-page", GINT_TO_POINTER(page));
        connect(dot, "clicked", G_CALLBACK(clicked));
        gtk_box_append(GTK_BOX(control()), dot);
    }
}

PageViewMirror::PageViewMirror(PageView& view, MirrorContext& context)
    : ViewMirror(view, context, frameWidgetNew())
{
    auto* swipe = gtk_gesture_swipe_new();
    connect(swipe, "swipe", G_CALLBACK(swiped));
    // The widget takes ownership of the gesture.
    gtk_widget_add_controller(widget(), GTK_EVENT_CONTROLLER(swipe));
}

void PageViewMirror::swiped(GtkGestureSwipe*, double velocityX, double velocityY, gpointer data)
{
    auto& self = *static_cast<PageViewMirror*>(data);
    auto view = self.view();
    auto* controller = view ? dynamic_cast<PageViewController*>(view->viewController()) : nullptr;
    // The movement must be fast enough and at least as horizontal as vertical. Velocities of -500
    // across and 100 down turn forward; 200 across is too slow, and 500 across with 600 down
    // counts as vertical.
    if (!controller || std::abs(velocityX) < kSwipeVelocity || std::abs(velocityX) < std::abs(velocityY))
        return;
    // The finger moves to the left to bring the next page in from the right.
    controller->userSwipe(velocityX < 0 ? PageViewController::NavigationDirection::Forward
                                        : PageViewController::NavigationDirection::Reverse);
}

} // namespace platform
