#include "platform/ui/SplitViewController.h"

#include "platform/ui/Window.h"

#include <algorithm>

namespace platform {

void SplitViewController::setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers)
{
    for (auto& child : std::vector(children())) {
        child->willMoveToParent(nullptr);
        if (child->isViewLoaded())
            child->view().removeFromSuperview();
        child->removeFromParent();
    }
    for (auto& controller : controllers) {
        addChild(controller);
        controller->didMoveToParent(this);
    }
    showPanes();
}

bool SplitViewController::isCollapsed() const
{
    return traitCollection().horizontalSizeClass == UserInterfaceSizeClass::Compact;
}

void SplitViewController::setPreferredDisplayMode(DisplayMode mode)
{
    m_preferredDisplayMode = mode;
    showPanes();
}

void SplitViewController::setPreferredPrimaryColumnWidth(double width)
{
    m_primaryColumnWidth = width;
    if (isViewLoaded())
        view().setNeedsLayout();
}

void SplitViewController::showPanes()
{
    if (!isViewLoaded() || children().empty())
        return;
    auto& panes = children();
    bool primaryShown = !(m_preferredDisplayMode == DisplayMode::SecondaryOnly && panes.size() > 1);
    bool secondaryShown = panes.size() > 1 && !isCollapsed();
    auto show = [&](ViewController& pane, bool shown) {
        bool isShown = pane.isViewLoaded() && pane.view().superview() == &view();
        if (shown && !isShown)
            view().addSubview(pane.view().sharedView());
        else if (!shown && isShown)
            pane.view().removeFromSuperview();
    };
    show(*panes.front(), primaryShown || isCollapsed());
    if (panes.size() > 1)
        show(*panes.back(), secondaryShown);
}

void SplitViewController::viewDidLayoutSubviews()
{
    showPanes();
    auto bounds = view().bounds();
    auto& panes = children();
    if (panes.empty())
        return;
    auto& primary = *panes.front();
    bool besides = panes.size() > 1 && !isCollapsed() && m_preferredDisplayMode != DisplayMode::SecondaryOnly;
    double primaryWidth = besides ? std::min(m_primaryColumnWidth, bounds.width()) : bounds.width();
    if (primary.isViewLoaded())
        primary.view().setFrame({ {}, { primaryWidth, bounds.height() } });
    if (panes.size() > 1 && panes.back()->isViewLoaded()) {
        double x = besides ? primaryWidth : 0;
        panes.back()->view().setFrame({ { x, 0 }, { bounds.width() - x, bounds.height() } });
    }
}

} // namespace platform
