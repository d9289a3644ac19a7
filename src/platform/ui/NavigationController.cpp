#include "platform/ui/NavigationController.h"

#include <algorithm>

namespace platform {

NavigationController::NavigationController(std::shared_ptr<ViewController> root)
{
    if (root)
        addChild(std::move(root));
}

ViewController* NavigationController::topViewController() const
{
    return children().empty() ? nullptr : children().back().get();
}

ViewController* NavigationController::visibleViewController() const
{
    auto* top = topViewController();
    if (!top)
        return nullptr;
    if (auto* presented = top->presentedViewController())
        return presented;
    return top;
}

void NavigationController::showTop()
{
    if (!isViewLoaded())
        return;
    auto* top = topViewController();
    if (top)
        top->loadViewIfNeeded();
    // Views of controllers below the top leave first, then the top comes in.
    for (auto& subview : std::vector(view().subviews())) {
        auto* owner = subview->viewController();
        if (owner && owner != top)
            subview->removeFromSuperview();
    }
    if (top && top->view().superview() != &view()) {
        top->view().setFrame(view().bounds());
        view().addSubview(top->view().sharedView());
        adoptTopPreferredContentSize();
    }
    view().setNeedsLayout();
}

void NavigationController::preferredContentSizeDidChange(ViewController& child)
{
    if (&child == topViewController())
        adoptTopPreferredContentSize();
}

double NavigationController::navigationBarHeight() const
{
    if (m_navigationBarHidden)
        return 0;
    auto* top = topViewController();
    return kBarHeight + (top && top->navigationItem().stacksSearchBar() ? kStackedSearchBarHeight : 0);
}

// The stack is as large as its top screen asks, with the bar above it; a screen that asks
// for nothing (or for one side only) leaves the rest as it was.
void NavigationController::adoptTopPreferredContentSize()
{
    auto* top = topViewController();
    if (!top)
        return;
    auto wanted = top->preferredContentSize();
    auto size = preferredContentSize();
    if (wanted.width > 0)
        size.width = wanted.width;
    if (wanted.height > 0)
        size.height = wanted.height + navigationBarHeight();
    setPreferredContentSize(size);
}

void NavigationController::setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool)
{
    for (auto& child : std::vector(children())) {
        if (std::ranges::find(controllers, child) == controllers.end()) {
            child->willMoveToParent(nullptr);
            if (child->isViewLoaded())
                child->view().removeFromSuperview();
            child->removeFromParent();
        }
    }
    // Re-adding in order puts the stack in the given order.
    for (auto& controller : controllers) {
        if (controller->parent() == this)
            controller->removeFromParent();
        addChild(controller);
        controller->didMoveToParent(this);
    }
    showTop();
}

void NavigationController::pushViewController(std::shared_ptr<ViewController> controller, bool)
{
    if (!controller || controller->parent() == this)
        return;
    addChild(controller);
    showTop();
    controller->didMoveToParent(this);
}

std::shared_ptr<ViewController> NavigationController::popViewController(bool)
{
    if (children().size() < 2)
        return nullptr;
    auto top = children().back();
    top->willMoveToParent(nullptr);
    if (top->isViewLoaded())
        top->view().removeFromSuperview();
    top->removeFromParent();
    showTop();
    return top;
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToViewController(ViewController& target, bool)
{
    std::vector<std::shared_ptr<ViewController>> popped;
    auto found = std::ranges::find_if(children(), [&](auto& child) { return child.get() == &target; });
    if (found == children().end())
        return popped;
    auto* topBefore = topViewController();
    while (topViewController() != &target) {
        auto top = children().back();
        top->willMoveToParent(nullptr);
        if (top.get() == topBefore && top->isViewLoaded())
            top->view().removeFromSuperview();
        top->removeFromParent();
        popped.insert(popped.begin(), top);
    }
    showTop();
    return popped;
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToRootViewController(bool animated)
{
    if (children().empty())
        return {};
    return popToViewController(*children().front(), animated);
}

void NavigationController::setNavigationBarHidden(bool hidden, bool)
{
    if (hidden == m_navigationBarHidden)
        return;
    m_navigationBarHidden = hidden;
    adoptTopPreferredContentSize();
}

void NavigationController::userTapBack()
{
    popViewController(true);
}

void NavigationController::viewDidLayoutSubviews()
{
    showTop();
    if (auto* top = topViewController())
        top->view().setFrame(view().bounds());
    // The top screen's bar may have grown a search field row since it last asked for its size
    // (a list installs its search field after its first guess of its height): the stack asks
    // again, or its rows would stand under that row, out of sight.
    adoptTopPreferredContentSize();
}

std::vector<ViewController*> NavigationController::appearanceChildren() const
{
    if (auto* top = topViewController(); top && top->isViewLoaded() && top->view().superview())
        return { top };
    return {};
}

} // namespace platform
