#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/ViewController.h"

#include <optional>

namespace platform {

// The look of a navigation bar in one of its states.
struct NavigationBarAppearance {
    std::optional<Color> backgroundColor;
    std::optional<Color> shadowColor;
    bool isTransparent { false };
    bool operator==(const NavigationBarAppearance&) const = default;
};

// A stack of screens with a bar on top; only the top screen's view is shown.
class NavigationController : public ViewController {
public:
    // The bar's height, which the presenter draws above the top screen.
    static constexpr double kBarHeight = 44;
    // The row under the bar that holds the top screen's search bar when it is stacked.
    static constexpr double kStackedSearchBarHeight = 44;

    NavigationController() = default;
    explicit NavigationController(std::shared_ptr<ViewController> root);

    const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return children(); }
    void setViewControllers(std::vector<std::shared_ptr<ViewController>>, bool animated = false);
    ViewController* topViewController() const;
    // What is on screen: the presented screen of the top controller, else the top controller.
    ViewController* visibleViewController() const;
    void pushViewController(std::shared_ptr<ViewController>, bool animated = true);
    // Returns the popped controller; the root is never popped.
    std::shared_ptr<ViewController> popViewController(bool animated = true);
    std::vector<std::shared_ptr<ViewController>> popToRootViewController(bool animated = true);
    std::vector<std::shared_ptr<ViewController>> popToViewController(ViewController&, bool animated = true);

    bool isNavigationBarHidden() const { return m_navigationBarHidden; }
    // What the bar takes above the top screen: the bar with the row of a stacked search bar,
    // nothing while it is hidden.
    double navigationBarHeight() const;
    void setNavigationBarHidden(bool hidden, bool animated = false);
    NavigationBarAppearance& standardAppearance() { return m_standardAppearance; }
    const std::optional<NavigationBarAppearance>& compactAppearance() const { return m_compactAppearance; }
    void setCompactAppearance(std::optional<NavigationBarAppearance> appearance) { m_compactAppearance = std::move(appearance); }
    const std::optional<NavigationBarAppearance>& scrollEdgeAppearance() const { return m_scrollEdgeAppearance; }
    void setScrollEdgeAppearance(std::optional<NavigationBarAppearance> appearance) { m_scrollEdgeAppearance = std::move(appearance); }
    // The back button: pops the top screen.
    void userTapBack();

    void viewDidLoad() override { showTop(); }
    void viewDidLayoutSubviews() override;

protected:
    std::vector<ViewController*> appearanceChildren() const override;
    void preferredContentSizeDidChange(ViewController& child) override;

private:
    void showTop();
    void adoptTopPreferredContentSize();
    Rect topScreenFrame();

    bool m_navigationBarHidden { false };
    NavigationBarAppearance m_standardAppearance;
    std::optional<NavigationBarAppearance> m_compactAppearance;
    std::optional<NavigationBarAppearance> m_scrollEdgeAppearance;
};

} // namespace platform
