/*
 * Presents controllers as anchored popovers, gives them ways to close, and answers where a
 * controller stands on screen. presentAsPopover runs the main path: it wraps the content in a
 * navigation controller if a bar is needed, sets size and style, anchors the popover, and presents
 * it from the end of the presenter's chain. The window and orientation queries fall back to the
 * application's key window when the controller's view is in no window.
 */
#include "ui/tables/ViewControllerPresentation.h"

#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PopoverPresentationController.h"
#include "platform/ui/Scene.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/Window.h"

namespace vu {

namespace {

constexpr double kAnchorWidth = 2;
constexpr double kAnchorHeight = 22;
constexpr double kCellAnchorInset = 35;

// Keeps a popover a popover on compact width too.
class PopoverStaysPopover final : public platform::AdaptivePresentationControllerDelegate {
public:
    platform::ModalPresentationStyle adaptivePresentationStyle(platform::PresentationController&, const platform::TraitCollection&) override
    {
        return platform::ModalPresentationStyle::None;
    }
};

// One delegate without state serves every popover. As a function-local static it lives until the
// program ends, so the plain pointer given to setDelegate outlasts the popovers.
PopoverStaysPopover& popoverStaysPopover()
{
    static PopoverStaysPopover delegate;
    return delegate;
}

bool shouldWrap(platform::ViewController& content)
{
    auto& item = content.navigationItem();
    // A title that is present but empty still counts here; wrapped then leaves the bar's
    // appearance alone for it.
    return content.title() || !item.leftBarButtonItems().empty() || !item.rightBarButtonItems().empty();
}

std::shared_ptr<platform::ViewController> wrapped(platform::ViewController& content)
{
    if (!shouldWrap(content))
        return content.sharedController();
    // A stack that the content supplies replaces it entirely, so it must include the content
    // itself if that is to be shown. The content is asked only when it gets wrapped.
    std::optional<std::vector<std::shared_ptr<platform::ViewController>>> stack;
    if (auto* popoverContent = dynamic_cast<PopoverContent*>(&content))
        stack = popoverContent->defaultViewControllers();
    auto navigation = std::make_shared<platform::NavigationController>();
    navigation->setViewControllers(stack ? std::move(*stack) : std::vector { content.sharedController() });
    // Wrapped for its bar buttons alone, a content may have no title at all.
    if (auto& title = content.title(); title && !title->empty()) {
        // The compact and scroll-edge looks are set to the standard one, so that the bar does not
        // change as the content scrolls.
        navigation->setCompactAppearance(navigation->standardAppearance());
        navigation->setScrollEdgeAppearance(navigation->standardAppearance());
    }
    return navigation;
}

void anchor(platform::PopoverPresentationController& popover, const PopoverSource& source, platform::Point point, bool anchorFromSource)
{
    if (auto* item = std::get_if<std::shared_ptr<platform::BarButtonItem>>(&source)) {
        popover.setBarButtonItem(*item);
        return;
    }
    auto* view = std::get_if<std::shared_ptr<platform::View>>(&source);
    // A null view gives nothing to point at, so the popover's anchor is left untouched.
    if (!view || !*view)
        return;
    auto bounds = (*view)->bounds();
    if (anchorFromSource) {
        bool isCell = dynamic_cast<platform::TableViewCell*>(view->get());
        // Replaces the point passed in. For a view 320 wide and 44 high the anchor starts at (159,
        // 21), and its 2 points of width lie evenly around 160; for a cell of that size it starts
        // at (285, 21).
        point = { isCell ? bounds.width() - kCellAnchorInset : bounds.width() / 2 - 1, bounds.height() / 2 - 1 };
    }
    popover.setSourceView(view->get());
    popover.setSourceRect({ point, { kAnchorWidth, kAnchorHeight } });
}

} // namespace

platform::ViewController& topmostViewController(platform::ViewController& controller)
{
    // A presented controller covers everything below it, so it is followed before the navigation
    // stack and the children.
    if (auto* presented = controller.presentedViewController())
        return topmostViewController(*presented);
    if (auto* navigation = dynamic_cast<platform::NavigationController*>(&controller)) {
        auto* top = navigation->topViewController();
        // An empty navigation stack has nothing on top, so the navigation controller itself is the
        // answer.
        return top ? topmostViewController(*top) : controller;
    }
    for (auto& child : controller.children()) {
        // The loaded test comes first so that view() is not called on a child whose view does not
        // exist yet.
        if (child->isViewLoaded() && child->view().window())
            return topmostViewController(*child);
    }
    return controller;
}

void presentAsPopover(platform::ViewController& content, PopoverSource source, platform::ViewController& presenter,
    platform::Point point, bool anchorFromSource)
{
    auto presented = wrapped(content);
    std::optional<platform::Size> size;
    // The size is asked of the content, not of what is presented, because a navigation controller
    // around it is no PopoverContent.
    if (auto* popoverContent = dynamic_cast<PopoverContent*>(&content))
        size = popoverContent->defaultPreferredContentSize();
    presented->setPreferredContentSize(size.value_or(kDefaultPopoverSize));
    presented->setModalPresentationStyle(platform::ModalPresentationStyle::Popover);
    if (auto* popover = presented->popoverPresentationController()) {
        anchor(*popover, source, point, anchorFromSource);
        popover->setPermittedArrowDirections(platform::kPopoverArrowUp | platform::kPopoverArrowDown);
        popover->setDelegate(&popoverStaysPopover());
    }
    auto* host = &presenter;
    // Goes to the end of the chain: if the presenter shows A and A shows B, the popover is
    // presented by B.
    while (auto* next = host->presentedViewController())
        host = next;
    host->present(std::move(presented), true);
}

void addCloseButton(platform::ViewController& controller)
{
    auto image = platform::Image::systemImage("xmark.circle.fill");
    if (!image)
        image = platform::Image::named("xmark.circle.fill");
    // The controller's navigation item holds the button and the button holds this handler. A
    // strong pointer here would close a cycle and keep the controller alive.
    std::weak_ptr<platform::ViewController> weakController = controller.sharedController();
    auto button = platform::BarButtonItem::make(std::nullopt, std::move(image), platform::BarButtonItem::Style::Done,
        "doneAction:", [weakController](platform::BarButtonItem&) {
            if (auto controller = weakController.lock())
                doneAction(*controller);
        });
    button->setTintColor(platform::Color::systemGray3());
    auto& item = controller.navigationItem();
    item.setLeftItemsSupplementBackButton(true);
    item.setBackButtonDisplayMode(platform::NavigationItem::BackButtonDisplayMode::Minimal);
    item.setLeftBarButtonItem(std::move(button));
}

bool wantsCloseButton(const platform::ViewController& controller)
{
    auto& title = controller.title();
    // Testing for presence alone means an empty title still wants the button; a title such as "
    // Name" opts out.
    return title && !title->starts_with(' ');
}

void doneAction(platform::ViewController& controller) { controller.dismiss(true); }

void closeViewController(platform::ViewController& controller)
{
    auto* navigation = controller.navigationController();
    if (navigation && navigation->viewControllers().size() > 1) {
        navigation->popViewController(true);
        return;
    }
    controller.dismiss(true);
}

platform::Window* currentKeyWindow(platform::ViewController& controller)
{
    auto* window = controller.view().window();
    // The scene's key window need not be the window that holds the controller. The result can be
    // null on either path.
    if (window && window->windowScene())
        return window->windowScene()->keyWindow();
    return platform::Application::shared().keyWindow();
}

InterfaceOrientation interfaceOrientation(platform::ViewController& controller)
{
    auto* window = controller.view().window();
    if (!window)
        window = platform::Application::shared().keyWindow();
    // With no window at all the answer is landscape; a square window is landscape too.
    if (!window)
        return InterfaceOrientation::Landscape;
    auto bounds = window->bounds();
    return bounds.width() >= bounds.height() ? InterfaceOrientation::Landscape : InterfaceOrientation::Portrait;
}

platform::Rect statusBarFrame(platform::ViewController&) { return {}; }

bool isBeingDismissed(const platform::ViewController& controller)
{
    // The outermost container is what gets presented and dismissed. The controller's own state
    // also changes when another screen is pushed over it, so it cannot settle the question.
    const platform::ViewController* top = &controller;
    while (top->parent())
        top = top->parent();
    auto state = top->appearanceState();
    return top->presentingViewController()
        && (state == platform::ViewController::AppearanceState::Disappearing
            || state == platform::ViewController::AppearanceState::Disappeared);
}

} // namespace vu
