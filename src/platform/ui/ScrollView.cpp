/*
 * Scrolling, dragging, deceleration and zooming of a view whose offset is its bounds origin. User
 * scrolls, drags, scrolling to a rectangle and the end of a deceleration all go through
 * setContentOffset, which lays out again and tells the subclass before the delegate. A drag runs
 * from beginDragging through dragTo to endDragging, which may post finishDecelerating to the main
 * loop.
 */
#include "platform/ui/ScrollView.h"

#include "platform/runloop/RunLoop.h"

#include <algorithm>
#include <cmath>

namespace platform {

// The offset is taken as given, without clamping; callers that need the limits apply clampedOffset
// first. An unchanged offset triggers no layout or callbacks.
void ScrollView::setContentOffset(Point offset, bool)
{
    if (offset == contentOffset())
        return;
    auto rect = bounds();
    rect.origin = offset;
    setBounds(rect);
    setNeedsLayout();
    didScroll();
    if (m_scrollViewDelegate)
        m_scrollViewDelegate->scrollViewDidScroll(*this);
}

void ScrollView::scrollRectToVisible(Rect rect, bool animated)
{
    auto visible = bounds();
    Point offset = visible.origin;
    // With 0 to 100 visible, a rectangle from 150 to 180 gives min(150, 80), so the offset is 80
    // and its end just shows. One from 150 to 300 is taller than the view and gives min(150, 200),
    // so its start shows instead.
    if (rect.minY() < visible.minY())
        offset.y = rect.minY();
    else if (rect.maxY() > visible.maxY())
        offset.y = std::min(rect.minY(), rect.maxY() - visible.height());
    if (rect.minX() < visible.minX())
        offset.x = rect.minX();
    else if (rect.maxX() > visible.maxX())
        offset.x = std::min(rect.minX(), rect.maxX() - visible.width());
    setContentOffset(offset, animated);
}

Point ScrollView::clampedOffset(Point offset) const
{
    // The outer max keeps the upper limit from falling below the lower one when the content is
    // smaller than the view. Content 50 high in a view of 100 with a top inset of 10 gives
    // max(-10, -50), so the offset rests at -10.
    double maxX = std::max(-m_contentInset.left, m_contentSize.width + m_contentInset.right - bounds().width());
    double maxY = std::max(-m_contentInset.top, m_contentSize.height + m_contentInset.bottom - bounds().height());
    return { std::clamp(offset.x, -m_contentInset.left, maxX), std::clamp(offset.y, -m_contentInset.top, maxY) };
}

void ScrollView::userScroll(Point offset)
{
    if (!m_scrollEnabled)
        return;
    setContentOffset(clampedOffset(offset));
}

void ScrollView::beginDragging()
{
    if (!m_scrollEnabled || m_dragging)
        return;
    // Taking hold of the content ends a running deceleration, so a finish already posted does
    // nothing if it runs during this drag.
    m_decelerating = false;
    m_dragging = true;
    if (m_scrollViewDelegate)
        m_scrollViewDelegate->scrollViewWillBeginDragging(*this);
}

void ScrollView::dragTo(Point offset)
{
    if (!m_dragging)
        return;
    auto resting = clampedOffset(offset);
    // Past an edge only on an axis that bounces, and never further than half the view.
    auto pulled = [](double wanted, double rest, bool bounces, double limit) {
        if (!bounces)
            return rest;
        // In a view 200 high resting at 0, a drag to -300 is held at -100.
        return rest + std::clamp(wanted - rest, -limit, limit);
    };
    bool bouncesX = m_alwaysBounceHorizontal || m_contentSize.width > bounds().width();
    bool bouncesY = m_alwaysBounceVertical || m_contentSize.height > bounds().height();
    setContentOffset({ pulled(offset.x, resting.x, bouncesX, bounds().width() / 2),
        pulled(offset.y, resting.y, bouncesY, bounds().height() / 2) });
}

// At the normal rate of 0.998 the glide factor is 0.998 / 2 = 0.499, so 1000 points per second
// carries the content 499 points; at 0.99 it is 99 points.
void ScrollView::endDragging(Point velocity)
{
    if (!m_dragging)
        return;
    // The distance a flick travels while it slows down at the deceleration rate.
    double glide = m_decelerationRate / (1000 * (1 - m_decelerationRate));
    Point target = clampedOffset({ contentOffset().x + velocity.x * glide, contentOffset().y + velocity.y * glide });
    if (m_scrollViewDelegate)
        m_scrollViewDelegate->scrollViewWillEndDragging(*this, velocity, target);
    m_dragging = false;
    // Compared after the delegate had its chance to move the target. Content pulled past an edge
    // and released at zero velocity also decelerates, since its clamped target differs from where
    // it is.
    bool willDecelerate = target != contentOffset();
    if (m_scrollViewDelegate)
        m_scrollViewDelegate->scrollViewDidEndDragging(*this, willDecelerate);
    if (!willDecelerate)
        return;
    m_decelerating = true;
    m_decelerationTarget = target;
    if (m_scrollViewDelegate)
        m_scrollViewDelegate->scrollViewWillBeginDecelerating(*this);
    // The view may be destroyed before the posted turn runs, so the callback holds it weakly.
    std::weak_ptr<View> weak = sharedView();
    RunLoop::main().post([weak] {
        if (auto view = weak.lock())
            static_cast<ScrollView&>(*view).finishDecelerating();
    });
}

void ScrollView::finishDecelerating()
{
    if (!m_decelerating)
        return;
    m_decelerating = false;
    setContentOffset(m_decelerationTarget);
    if (m_scrollViewDelegate)
        m_scrollViewDelegate->scrollViewDidEndDecelerating(*this);
}

void ScrollView::setZoomScale(double scale)
{
    if (!std::isfinite(scale) || scale <= 0)
        return;
    // The inner max keeps the range valid when the maximum is set below the minimum: limits of 2
    // and 1 give 2. With both limits at their default of 1 the scale cannot change.
    scale = std::clamp(scale, m_minimumZoomScale, std::max(m_minimumZoomScale, m_maximumZoomScale));
    if (scale == m_zoomScale)
        return;
    m_zoomScale = scale;
    didZoom();
    if (m_scrollViewDelegate)
        m_scrollViewDelegate->scrollViewDidZoom(*this);
}

} // namespace platform
