#pragma once

#include "platform/ui/ViewController.h"

namespace platform {

// Two panes side by side: the first (primary) and the last (secondary) controller. In a compact
// width it collapses and shows only the primary pane.
class SplitViewController : public ViewController {
public:
    enum class DisplayMode { Automatic, SecondaryOnly, OneBesideSecondary };

    // The panes, primary first.
    const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return children(); }
    void setViewControllers(std::vector<std::shared_ptr<ViewController>>);
    bool isCollapsed() const;
    DisplayMode preferredDisplayMode() const { return m_preferredDisplayMode; }
    void setPreferredDisplayMode(DisplayMode mode);
    double preferredPrimaryColumnWidth() const { return m_primaryColumnWidth; }
    void setPreferredPrimaryColumnWidth(double width);

    void viewDidLoad() override { showPanes(); }
    void viewDidLayoutSubviews() override;

private:
    void showPanes();

    DisplayMode m_preferredDisplayMode { DisplayMode::Automatic };
    double m_primaryColumnWidth { 320 };
};

} // namespace platform
