// The zoom and scroll commands on the page's scroll view: whether each can act now, and acting.

#include "browser/tab/BrowserTabView.h"
#include "platform/ui/ScrollView.h"

#include <algorithm>
#include <cmath>

namespace vu {

namespace {

// Zooming in multiplies by this and zooming out divides by it, so one step each way returns to the
// starting scale.
constexpr double kZoomStep = 1.1;
constexpr double kLine = 44;
// A tenth of the view stays in sight as the reader's place: a view 600 points high moves by 540.
constexpr double kPageFraction = 0.9;

struct ScrollGeometry {
    platform::Point offset;
    // The furthest offsets; never below 0, so a page shorter than the view stays at its top.
    double maxX;
    double maxY;
    double visibleHeight;
};

// The furthest offset is the content less what is visible: 2000 points of content in a view 600
// high gives a maxY of 1400.
ScrollGeometry geometry(const platform::ScrollView& scroll)
{
    auto content = scroll.contentSize();
    auto visible = scroll.bounds().size;
    return { scroll.contentOffset(), std::max(0.0, content.width - visible.width),
        std::max(0.0, content.height - visible.height), visible.height };
}

// Refuses NaN, infinity, zero and negative scales, from which no sensible next step can be worked
// out.
bool isUsableScale(double scale) { return std::isfinite(scale) && scale > 0; }

} // namespace

bool BrowserTabView::zoomState(ToolbarItemType command) const
{
    if (!m_webView)
        return false;
    const auto& scroll = m_webView->scrollView();
    auto scale = scroll.zoomScale();
    if (!isUsableScale(scale))
        return false;
    // Any command other than zoomIn is judged as zooming out, and zoom() acts on the same reading,
    // so callers must pass only the zoom commands.
    if (command == ToolbarItemType::zoomIn)
        return scale < scroll.maximumZoomScale();
    return scroll.minimumZoomScale() < scale;
}

void BrowserTabView::zoom(ToolbarItemType command)
{
    if (!m_webView)
        return;
    auto& scroll = m_webView->scrollView();
    auto scale = scroll.zoomScale();
    if (!isUsableScale(scale))
        return;
    scroll.setZoomScale(command == ToolbarItemType::zoomIn ? scale * kZoomStep : scale / kZoomStep);
}

void BrowserTabView::resetZoom()
{
    if (!m_webView)
        return;
    // Needs no usable present scale, so unlike zoom() it still acts when the scale is zero or not
    // finite.
    m_webView->scrollView().setZoomScale(1);
}

bool BrowserTabView::scrollState(ToolbarItemType command) const
{
    if (!m_webView)
        return false;
    // Uses the same limits as scroll(), so a command is off exactly at the edge it would move
    // towards. A page shorter than the view, resting at 0, has both vertical directions off.
    auto page = geometry(m_webView->scrollView());
    switch (command) {
    case ToolbarItemType::scrollToTop:
    case ToolbarItemType::scrollPageUp:
    case ToolbarItemType::scrollLineUp:
        return page.offset.y > 0;
    case ToolbarItemType::scrollToBottom:
    case ToolbarItemType::scrollPageDown:
    case ToolbarItemType::scrollLineDown:
        return page.offset.y < page.maxY;
    case ToolbarItemType::scrollLeft:
        return page.offset.x > 0;
    case ToolbarItemType::scrollRight:
        return page.offset.x < page.maxX;
    default:
        return false;
    }
}

void BrowserTabView::scroll(ToolbarItemType command)
{
    if (!m_webView)
        return;
    auto& scroll = m_webView->scrollView();
    auto page = geometry(scroll);
    // These are copies of the present offset; a command changes one of them, and the other axis
    // keeps its position.
    auto [x, y] = page.offset;
    switch (command) {
    case ToolbarItemType::scrollToTop:
        y = 0;
        break;
    case ToolbarItemType::scrollToBottom:
        y = page.maxY;
        break;
    case ToolbarItemType::scrollPageUp:
        y = std::max(y - kPageFraction * page.visibleHeight, 0.0);
        break;
    case ToolbarItemType::scrollPageDown:
        // Stops at the end of the page: from 1000 in a view 600 high with a maxY of 1400, the step
        // would reach 1540 and is cut to 1400.
        y = std::min(y + kPageFraction * page.visibleHeight, page.maxY);
        break;
    case ToolbarItemType::scrollLineUp:
        y = std::max(y - kLine, 0.0);
        break;
    case ToolbarItemType::scrollLineDown:
        y = std::min(y + kLine, page.maxY);
        break;
    case ToolbarItemType::scrollLeft:
        x = std::max(x - kLine, 0.0);
        break;
    case ToolbarItemType::scrollRight:
        x = std::min(x + kLine, page.maxX);
        break;
    default:
        // A command that is not a scroll command leaves here, so no scroll is started.
        return;
    }
    scroll.setContentOffset({ x, y }, true);
}

} // namespace vu
