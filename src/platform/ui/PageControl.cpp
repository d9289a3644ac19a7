/*
 * Keeps a page count and a current page that stays within it, and resolves the dot colours. Calls
 * from code only notify of a change, while a selection by the user also sends the value-changed
 * action.
 */
#include "platform/ui/PageControl.h"

#include "platform/ui/ViewChangeObserver.h"

#include <algorithm>

namespace platform {

namespace {
constexpr double kDotPitch = 16;
constexpr double kHeight = 26;
} // namespace

PageControl::Appearance& PageControl::appearance()
{
    // One instance serves all page controls as their fallback colours; changing it notifies none
    // of them.
    static Appearance s_appearance;
    return s_appearance;
}

void PageControl::setNumberOfPages(int count)
{
    m_numberOfPages = std::max(count, 0);
    // Must follow the new count: going from 5 pages to 3 while on page 4 moves to page 2. The
    // inner max keeps the upper bound at 0 when there are no pages, as std::clamp needs bounds in
    // order.
    m_currentPage = std::clamp(m_currentPage, 0, std::max(m_numberOfPages - 1, 0));
    notifyChange(kViewChangeValue);
}

void PageControl::setCurrentPage(int page)
{
    m_currentPage = std::clamp(page, 0, std::max(m_numberOfPages - 1, 0));
    notifyChange(kViewChangeValue);
}

Color PageControl::pageIndicatorTintColor() const
{
    // The control's own colour wins, then the shared appearance, then the system colour.
    return m_pageIndicatorTintColor.value_or(appearance().pageIndicatorTintColor.value_or(Color::tertiaryLabel()));
}

void PageControl::setPageIndicatorTintColor(std::optional<Color> color)
{
    m_pageIndicatorTintColor = color;
    notifyChange(kViewChangeValue);
}

Color PageControl::currentPageIndicatorTintColor() const
{
    return m_currentPageIndicatorTintColor.value_or(appearance().currentPageIndicatorTintColor.value_or(Color::label()));
}

void PageControl::setCurrentPageIndicatorTintColor(std::optional<Color> color)
{
    m_currentPageIndicatorTintColor = color;
    notifyChange(kViewChangeValue);
}

void PageControl::userSelectPage(int page)
{
    if (!isEnabled() || page < 0 || page >= m_numberOfPages || page == m_currentPage)
        return;
    // The page is set before the action goes out, so handlers already read the new one.
    setCurrentPage(page);
    sendActions(kControlEventValueChanged);
}

Size PageControl::intrinsicContentSize() const
{
    // Three pages give a width of 16 * 3 + 8 = 56.
    return { kDotPitch * m_numberOfPages + 8, kHeight };
}

} // namespace platform
