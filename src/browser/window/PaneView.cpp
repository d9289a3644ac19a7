/*
 * Brings one weakly held view back to the top after each other subview is added, while it is still
 * in this pane.
 */
#include "browser/window/PaneView.h"

namespace vu {

void PaneView::keepInFront(std::weak_ptr<platform::View> view) { m_front = std::move(view); }

void PaneView::didAddSubview(platform::View& added)
{
    View::didAddSubview(added);
    auto front = m_front.lock();
    // Raising is skipped when the added view is the front one itself.
    if (front && front.get() != &added && front->superview() == this)
        bringSubviewToFront(*front);
}

} // namespace vu
