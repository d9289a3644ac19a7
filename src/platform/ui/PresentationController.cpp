#include "platform/ui/PresentationController.h"

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/PopoverPresentationController.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <algorithm>

namespace platform {

ModalPresentationStyle AdaptivePresentationControllerDelegate::adaptivePresentationStyle(
    PresentationController&, const TraitCollection&)
{
    return ModalPresentationStyle::FullScreen;
}

ViewController* PresentationController::presentingViewController() const
{
    return m_presented->presentingViewController();
}

ModalPresentationStyle PresentationController::adaptedStyle(const TraitCollection& traits)
{
    auto style = m_presented->modalPresentationStyle();
    if (style == ModalPresentationStyle::Automatic)
        style = ModalPresentationStyle::PageSheet;
    if (traits.horizontalSizeClass != UserInterfaceSizeClass::Compact)
        return style;
    bool adapts = style == ModalPresentationStyle::Popover || style == ModalPresentationStyle::PageSheet
        || style == ModalPresentationStyle::FormSheet;
    if (!adapts)
        return style;
    auto adapted = m_delegate ? m_delegate->adaptivePresentationStyle(*this, traits) : ModalPresentationStyle::FullScreen;
    return adapted == ModalPresentationStyle::None ? style : adapted;
}

Rect PresentationController::frameOfPresentedView(Rect windowBounds, const TraitCollection& traits)
{
    switch (adaptedStyle(traits)) {
    case ModalPresentationStyle::PageSheet:
    case ModalPresentationStyle::FormSheet: {
        auto preferred = m_presented->preferredContentSize();
        Size size { preferred.width > 0 ? preferred.width : 540, preferred.height > 0 ? preferred.height : 620 };
        size.width = std::min(size.width, windowBounds.width());
        size.height = std::min(size.height, windowBounds.height());
        return { { windowBounds.midX() - size.width / 2, windowBounds.midY() - size.height / 2 }, size };
    }
    default:
        return windowBounds;
    }
}

void PresentationController::userDismiss()
{
    if (m_delegate && !m_delegate->presentationControllerShouldDismiss(*this))
        return;
    auto keepAlive = m_presented->sharedController();
    m_presented->dismiss(true, [this, keepAlive] {
        if (m_delegate)
            m_delegate->presentationControllerDidDismiss(*this);
    });
}

namespace {

// Below this a popover cut to the room beside its source would show hardly a row; it then
// stands over the source instead, as large as it wants to be.
constexpr double kMinimumPopoverHeight = 88;
// What a popover keeps free between its box and the window's top and bottom edges, for its
// shadow: a box cut to the room beside its source ends this far inside the window.
constexpr double kPopoverLayoutMargin = 24;

} // namespace

void PopoverPresentationController::setSourceView(View* view)
{
    m_sourceView = view ? view->sharedView() : std::weak_ptr<View> {};
}

Rect PopoverPresentationController::frameOfPresentedView(Rect windowBounds, const TraitCollection& traits)
{
    if (adaptedStyle(traits) != ModalPresentationStyle::Popover)
        return PresentationController::frameOfPresentedView(windowBounds, traits);
    auto preferred = presentedViewController().preferredContentSize();
    Size size { preferred.width > 0 ? preferred.width : 320, preferred.height > 0 ? preferred.height : 480 };
    size.width = std::min(size.width, windowBounds.width());
    size.height = std::min(size.height, windowBounds.height());

    Rect anchor { { windowBounds.midX(), windowBounds.minY() }, {} };
    if (auto* source = sourceView(); source && source->window())
        anchor = source->convertRect(m_sourceRect, source->window());
    constexpr double arrow = 13;
    double x = std::clamp(anchor.midX() - size.width / 2, windowBounds.minX(), windowBounds.maxX() - size.width);
    double roomBelow = windowBounds.maxY() - kPopoverLayoutMargin - (anchor.maxY() + arrow);
    double roomAbove = anchor.minY() - arrow - (windowBounds.minY() + kPopoverLayoutMargin);
    bool fitsBelow = size.height <= roomBelow;
    bool fitsAbove = size.height <= roomAbove;
    // The arrow points up at a source above the box, down at one below it. A box that fits on
    // neither side goes where there is more room and is cut to it, its content scrolling, so
    // that it neither covers its source nor runs past the window.
    bool mayPointUp = m_permittedArrowDirections & kPopoverArrowUp;
    bool mayPointDown = m_permittedArrowDirections & kPopoverArrowDown;
    bool pointsUp = mayPointUp && (fitsBelow || !mayPointDown || (!fitsAbove && roomBelow >= roomAbove));
    m_arrowDirection = pointsUp ? kPopoverArrowUp : kPopoverArrowDown;
    double room = pointsUp ? roomBelow : roomAbove;
    if (room >= kMinimumPopoverHeight)
        size.height = std::min(size.height, room);
    if (pointsUp)
        return { { x, std::max(windowBounds.minY(), std::min(anchor.maxY() + arrow, windowBounds.maxY() - kPopoverLayoutMargin - size.height)) }, size };
    return { { x, std::min(windowBounds.maxY() - size.height, std::max(anchor.minY() - arrow - size.height, windowBounds.minY() + kPopoverLayoutMargin)) }, size };
}

} // namespace platform
