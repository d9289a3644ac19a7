/*
 * Holds up to three child controllers in column slots and decides which of their views are on
 * screen. Changes to a column go through replaceColumn, which keeps the parent-child links and the
 * pane list in step with the slots; showPanes then adds and removes views. Layout runs showPanes
 * again, since the size class may have changed, sets the frames and tells the delegate when the
 * form differs from that of the last layout. Until the view is loaded, only the slots and settings
 * change.
 */
#include "platform/ui/SplitViewController.h"

#include "platform/ui/Window.h"

#include <algorithm>
#include <utility>

namespace platform {

namespace {

std::size_t columnIndex(SplitViewController::Column column)
{
    // The enumerators serve as indexes into m_columns, so their order and number must match its
    // three slots.
    return static_cast<std::size_t>(column);
}

} // namespace

void SplitViewController::setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers)
{
    // Only the first and the last controller count: A, B, C puts A in the primary and C in the
    // secondary column. A lone controller empties the secondary, and the compact column is left as
    // it is.
    replaceColumn(Column::Primary, controllers.empty() ? nullptr : controllers.front());
    replaceColumn(Column::Secondary, controllers.size() > 1 ? controllers.back() : nullptr);
    showPanes();
}

void SplitViewController::setViewController(std::shared_ptr<ViewController> controller, Column column)
{
    replaceColumn(column, std::move(controller));
    showPanes();
}

ViewController* SplitViewController::viewController(Column column) const
{
    return m_columns[columnIndex(column)].get();
}

void SplitViewController::replaceColumn(Column column, std::shared_ptr<ViewController> controller)
{
    auto& slot = m_columns[columnIndex(column)];
    if (slot == controller)
        return;
    auto old = std::exchange(slot, controller);
    // The slot already holds the new controller here, so finding the old one means another column
    // still uses it and it must stay a child. Otherwise it leaves in containment order: told
    // first, view taken out, then unlinked.
    if (old && std::ranges::find(m_columns, old) == m_columns.end()) {
        old->willMoveToParent(nullptr);
        if (old->isViewLoaded())
            old->view().removeFromSuperview();
        old->removeFromParent();
    }
    // A controller that another column already brought in is a child by now and must not be added
    // twice.
    if (controller && controller->parent() != this) {
        addChild(controller);
        controller->didMoveToParent(this);
    }
    m_panes.clear();
    for (auto pane : { Column::Primary, Column::Secondary }) {
        if (auto& shown = m_columns[columnIndex(pane)])
            m_panes.push_back(shown);
    }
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

void SplitViewController::setMinimumPrimaryColumnWidth(double width)
{
    m_minimumPrimaryColumnWidth = width;
    if (isViewLoaded())
        view().setNeedsLayout();
}

void SplitViewController::setMaximumPrimaryColumnWidth(double width)
{
    m_maximumPrimaryColumnWidth = width;
    if (isViewLoaded())
        view().setNeedsLayout();
}

double SplitViewController::primaryColumnWidth() const
{
    // The minimum is applied last and wins if the limits cross: 320 with a maximum of 300 and a
    // minimum of 350 gives 350. std::clamp would not allow such limits.
    return std::max(m_minimumPrimaryColumnWidth, std::min(m_primaryColumnWidth, m_maximumPrimaryColumnWidth));
}

ViewController* SplitViewController::collapsedPane() const
{
    if (auto* compact = viewController(Column::Compact))
        return compact;
    return viewController(Column::Primary);
}

void SplitViewController::showPanes()
{
    if (!isViewLoaded())
        return;
    bool collapsed = isCollapsed();
    auto* primary = viewController(Column::Primary);
    auto* secondary = viewController(Column::Secondary);
    auto* single = collapsed ? collapsedPane() : nullptr;
    auto show = [&](ViewController* pane, bool shown) {
        if (!pane)
            return;
        // Asking isViewLoaded first keeps a pane that is not to be shown from loading its view
        // just for this test.
        bool isShown = pane->isViewLoaded() && pane->view().superview() == &view();
        if (shown && !isShown)
            view().addSubview(pane->view().sharedView());
        else if (!shown && isShown)
            pane->view().removeFromSuperview();
    };
    // Hide first, so that a controller in two columns ends up shown when one of them is.
    bool primaryShown = collapsed ? single == primary : !(m_preferredDisplayMode == DisplayMode::SecondaryOnly && secondary);
    bool secondaryShown = collapsed ? single == secondary : secondary != nullptr;
    auto* compact = viewController(Column::Compact);
    bool compactShown = collapsed && single == compact;
    for (auto [pane, shown] : { std::pair { primary, primaryShown }, { secondary, secondaryShown }, { compact, compactShown } }) {
        if (!shown)
            show(pane, false);
    }
    for (auto [pane, shown] : { std::pair { primary, primaryShown }, { secondary, secondaryShown }, { compact, compactShown } }) {
        if (shown)
            show(pane, true);
    }
}

void SplitViewController::viewDidLayoutSubviews()
{
    showPanes();
    auto bounds = view().bounds();
    bool collapsed = isCollapsed();
    auto* primary = viewController(Column::Primary);
    auto* secondary = viewController(Column::Secondary);
    if (collapsed) {
        if (auto* single = collapsedPane(); single && single->isViewLoaded())
            single->view().setFrame({ {}, bounds.size });
    } else {
        bool besides = secondary && m_preferredDisplayMode != DisplayMode::SecondaryOnly;
        // In bounds 1000 wide, a primary of 320 leaves the secondary 680 at x = 320. In bounds
        // only 200 wide the primary is cut to 200 and the secondary gets 0. With no secondary, the
        // primary takes the full width.
        double primaryWidth = besides ? std::min(primaryColumnWidth(), bounds.width()) : bounds.width();
        if (primary && primary->isViewLoaded())
            primary->view().setFrame({ {}, { primaryWidth, bounds.height() } });
        if (secondary && secondary->isViewLoaded()) {
            double x = besides ? primaryWidth : 0;
            secondary->view().setFrame({ { x, 0 }, { bounds.width() - x, bounds.height() } });
        }
    }
    // The first layout only records the form, as there is nothing to compare it with. Later ones
    // call the delegate just on a change, after the frames are set.
    auto previous = std::exchange(m_laidOutCollapsed, collapsed);
    if (!previous || *previous == collapsed || !m_delegate)
        return;
    if (collapsed)
        m_delegate->splitViewControllerDidCollapse(*this);
    else
        m_delegate->splitViewControllerDidExpand(*this);
}

} // namespace platform
