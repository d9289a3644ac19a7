/*
 * Opens the system colour picker above whatever a cell's screen already shows, and paints the
 * swatch that displays the result.
 */
#include "ui/controls/ColorPickerPresentation.h"

#include "ui/shell/ResponderLookup.h"
#include "platform/ui/ColorPickerViewController.h"
#include "platform/ui/PresentationController.h"
#include "platform/ui/View.h"

namespace vu {

bool presentColorPicker(platform::Responder& cell, std::optional<platform::Color> selected,
    platform::ColorPickerViewControllerDelegate& delegate, platform::AdaptivePresentationControllerDelegate& presentationDelegate)
{
    auto* screen = firstViewController(cell);
    if (!screen)
        return false;
    auto picker = std::make_shared<platform::ColorPickerViewController>();
    picker->setSelectedColor(selected);
    picker->setSupportsAlpha(false);
    // Both delegates are set before presenting, so the caller is in place for selections and for a
    // dismissal from the start.
    picker->setDelegate(&delegate);
    picker->presentationController().setDelegate(&presentationDelegate);
    // A controller that is already presenting cannot present a second one. If a sheet covers the
    // cell's screen, the loop ends at the sheet and the picker opens over it.
    while (auto* presented = screen->presentedViewController())
        screen = presented;
    return screen->present(std::move(picker), true);
}

void applySwatchColor(platform::View& swatch, std::optional<platform::Color> color)
{
    // The tint must be chosen first, since the next line moves the colour away.
    swatch.setTintColor(color ? platform::Color::clear() : platform::Color::secondaryLabel());
    swatch.setBackgroundColor(std::move(color));
}

} // namespace vu
