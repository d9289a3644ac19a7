#pragma once

#include "platform/ui/ViewController.h"

#include <array>

namespace platform {

class SplitViewController;

// Told when the split view changes between its two-column and its collapsed form, for example
// when its window is resized across the compact width.
class SplitViewControllerDelegate {
public:
    virtual ~SplitViewControllerDelegate() = default;
    virtual void splitViewControllerDidCollapse(SplitViewController&) { }
    virtual void splitViewControllerDidExpand(SplitViewController&) { }
};

// Two panes side by side: the first (primary) and the last (secondary) controller. In a compact
// width it collapses and shows one pane: the compact column's controller when it has one, else
// the primary.
class SplitViewController : public ViewController {
public:
    enum class DisplayMode { Automatic, SecondaryOnly, OneBesideSecondary };
    enum class Column { Primary, Secondary, Compact };
    enum class SplitBehavior { Automatic, Tile, Overlay, Displace };
    enum class DisplayModeButtonVisibility { Automatic, Never, Always };

    // The panes, primary first; the compact column is not among them.
    const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return m_panes; }
    void setViewControllers(std::vector<std::shared_ptr<ViewController>>);
    // One column's controller; nothing clears the column.
    void setViewController(std::shared_ptr<ViewController>, Column);
    ViewController* viewController(Column) const;
    bool isCollapsed() const;

    DisplayMode preferredDisplayMode() const { return m_preferredDisplayMode; }
    void setPreferredDisplayMode(DisplayMode mode);
    SplitBehavior preferredSplitBehavior() const { return m_splitBehavior; }
    void setPreferredSplitBehavior(SplitBehavior behavior) { m_splitBehavior = behavior; }
    DisplayModeButtonVisibility displayModeButtonVisibility() const { return m_buttonVisibility; }
    void setDisplayModeButtonVisibility(DisplayModeButtonVisibility visibility) { m_buttonVisibility = visibility; }
    // The primary column's width, kept between its least and greatest width.
    double preferredPrimaryColumnWidth() const { return m_primaryColumnWidth; }
    void setPreferredPrimaryColumnWidth(double width);
    double minimumPrimaryColumnWidth() const { return m_minimumPrimaryColumnWidth; }
    void setMinimumPrimaryColumnWidth(double width);
    double maximumPrimaryColumnWidth() const { return m_maximumPrimaryColumnWidth; }
    void setMaximumPrimaryColumnWidth(double width);

    // Borrowed; may be the split view itself.
    SplitViewControllerDelegate* delegate() const { return m_delegate; }
    void setDelegate(SplitViewControllerDelegate* delegate) { m_delegate = delegate; }

    void viewDidLoad() override { showPanes(); }
    void viewDidLayoutSubviews() override;

private:
    void replaceColumn(Column, std::shared_ptr<ViewController>);
    void showPanes();
    double primaryColumnWidth() const;
    // The controllers the current form shows: the compact one alone, or the primary and the secondary.
    ViewController* collapsedPane() const;

    std::array<std::shared_ptr<ViewController>, 3> m_columns;
    std::vector<std::shared_ptr<ViewController>> m_panes;
    DisplayMode m_preferredDisplayMode { DisplayMode::Automatic };
    SplitBehavior m_splitBehavior { SplitBehavior::Automatic };
    DisplayModeButtonVisibility m_buttonVisibility { DisplayModeButtonVisibility::Automatic };
    double m_primaryColumnWidth { 320 };
    double m_minimumPrimaryColumnWidth { 0 };
    double m_maximumPrimaryColumnWidth { 10000 };
    SplitViewControllerDelegate* m_delegate { nullptr };
    // The form of the last layout; nothing before the first.
    std::optional<bool> m_laidOutCollapsed;
};

} // namespace platform
