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
    bool fitsBelow = anchor.maxY() + arrow + size.height <= windowBounds.maxY();
    bool fitsAbove = anchor.minY() - arrow - size.height >= windowBounds.minY();
    // The arrow points up at a source above the box, down at one below it.
    if ((m_permittedArrowDirections & kPopoverArrowUp) && (fitsBelow || !(m_permittedArrowDirections & kPopoverArrowDown) || !fitsAbove)) {
        m_arrowDirection = kPopoverArrowUp;
        double y = std::min(anchor.maxY() + arrow, windowBounds.maxY() - size.height);
        return { { x, y }, size };
    }
    m_arrowDirection = kPopoverArrowDown;
    double y = std::max(anchor.minY() - arrow - size.height, windowBounds.minY());
    return { { x, y }, size };
}

} // namespace platform
