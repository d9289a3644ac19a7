#include "platform/ui/gtk/GTKScrollMirror.h"

#include "platform/ui/ScrollView.h"
#include "platform/ui/gtk/GTKFrameWidget.h"

#include <algorithm>

namespace platform {

namespace {

// The scroll bars are the system's scroll indicators: drawn over the content, each within the
// margin at its edge, where rows and cells end their content (a switch or a chevron at a row's
// trailing margin stays clear of the bar). GTK's overlay indicator look keeps a bar that thin
// whole: its classic bar is wider than a margin.
constexpr double kBarThickness = View::kDefaultLayoutMargin;

void setAdjustment(GtkWidget* bar, double lower, double content, double page, double value)
{
    auto* adjustment = gtk_scrollbar_get_adjustment(GTK_SCROLLBAR(bar));
    gtk_adjustment_configure(adjustment, value, lower, std::max(content, lower + page), page * 0.1, page * 0.9, page);
}

} // namespace

ScrollMirror::ScrollMirror(ScrollView& scrollView, MirrorContext& context)
    : ViewMirror(scrollView, context, frameWidgetNew())
    , m_verticalBar(gtk_scrollbar_new(GTK_ORIENTATION_VERTICAL, nullptr))
    , m_horizontalBar(gtk_scrollbar_new(GTK_ORIENTATION_HORIZONTAL, nullptr))
{
    gtk_widget_set_overflow(widget(), GTK_OVERFLOW_HIDDEN);
    for (auto* bar : { m_verticalBar, m_horizontalBar }) {
        gtk_widget_add_css_class(bar, "overlay-indicator");
        gtk_widget_set_parent(bar, widget());
        connect(gtk_scrollbar_get_adjustment(GTK_SCROLLBAR(bar)), "value-changed", G_CALLBACK(valueChanged));
    }
}

std::vector<GtkWidget*> ScrollMirror::overlayWidgets() const
{
    return { m_verticalBar, m_horizontalBar };
}

void ScrollMirror::valueChanged(GtkAdjustment*, gpointer data)
{
    auto& self = *static_cast<ScrollMirror*>(data);
    if (self.m_context.isApplyingModel())
        return;
    auto scrollView = std::dynamic_pointer_cast<ScrollView>(self.view());
    if (!scrollView)
        return;
    auto value = [](GtkWidget* bar) { return gtk_adjustment_get_value(gtk_scrollbar_get_adjustment(GTK_SCROLLBAR(bar))); };
    scrollView->userScroll({ value(self.m_horizontalBar), value(self.m_verticalBar) });
}

void ScrollMirror::update(View& view, ViewChanges changes)
{
    ViewMirror::update(view, changes);
    gtk_widget_set_overflow(widget(), GTK_OVERFLOW_HIDDEN);
    if (!(changes & (kViewChangeContentOffset | kViewChangeFrame)))
        return;
    auto& scrollView = static_cast<ScrollView&>(view);
    auto bounds = scrollView.bounds();
    auto content = scrollView.contentSize();
    auto inset = scrollView.contentInset();
    bool scrollsVertically = content.height + inset.top + inset.bottom > bounds.height() + 0.5;
    bool scrollsHorizontally = content.width + inset.left + inset.right > bounds.width() + 0.5;
    gtk_widget_set_visible(m_verticalBar, scrollsVertically && scrollView.showsVerticalScrollIndicator());
    gtk_widget_set_visible(m_horizontalBar, scrollsHorizontally && scrollView.showsHorizontalScrollIndicator());
    setChildRect(m_verticalBar, { { bounds.width() - kBarThickness, 0 }, { kBarThickness, bounds.height() } });
    setChildRect(m_horizontalBar, { { 0, bounds.height() - kBarThickness }, { bounds.width() - kBarThickness, kBarThickness } });
    setAdjustment(m_verticalBar, -inset.top, content.height + inset.bottom, bounds.height(), bounds.origin.y);
    setAdjustment(m_horizontalBar, -inset.left, content.width + inset.right, bounds.width(), bounds.origin.x);
}

} // namespace platform
