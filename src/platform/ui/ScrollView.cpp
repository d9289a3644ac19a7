#include "platform/ui/ScrollView.h"

#include <algorithm>

namespace platform {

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

void ScrollView::userScroll(Point offset)
{
    if (!m_scrollEnabled)
        return;
    double maxX = std::max(-m_contentInset.left, m_contentSize.width + m_contentInset.right - bounds().width());
    double maxY = std::max(-m_contentInset.top, m_contentSize.height + m_contentInset.bottom - bounds().height());
    offset.x = std::clamp(offset.x, -m_contentInset.left, maxX);
    offset.y = std::clamp(offset.y, -m_contentInset.top, maxY);
    setContentOffset(offset);
}

} // namespace platform
