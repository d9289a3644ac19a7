/*
 * Builds a row with a title, a colour swatch and an optional Default button, and carries the
 * chosen colour to a result handler. The swatch's background colour is the cell's only record of
 * the choice: the picker starts from it, each selection overwrites it, and report reads it back.
 * instantiateNib has to run before make, which relies on the views and the two link constraints
 * created there.
 */
#include "ui/controls/ColorCell.h"

#include "foundation/locale/LocalizedString.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "ui/controls/ColorPickerPresentation.h"
#include "ui/controls/ViewConstraints.h"
#include "ui/tables/CellNibs.h"
#include "ui/tables/CellViews.h"

namespace vu {

namespace {

[[maybe_unused]] const bool colorCellRegistered = registerCellNib<ColorCell>("ColorCell");

using platform::LayoutAttribute;
using platform::LayoutConstraint;
using platform::LayoutRelation;

} // namespace

std::shared_ptr<platform::View> ColorCell::instantiateNib()
{
    // Creates the views and wires the two taps, but leaves both link constraints for the swatch's
    // right edge inactive, because whether a Default button is offered is not known until make.
    auto cell = std::make_shared<ColorCell>();
    auto label = std::make_shared<platform::Label>();
    auto well = std::make_shared<platform::Button>(platform::Button::Type::Custom);
    auto defaultButton = std::make_shared<platform::Button>();
    auto& content = cell->contentView();
    // All three views must be in the content view before any constraint between them is activated,
    // since active constraints need a common ancestor.
    for (auto& view : std::initializer_list<std::shared_ptr<platform::View>> { label, well, defaultButton }) {
        view->setTranslatesAutoresizingMaskIntoConstraints(false);
        content.addSubview(view);
    }
    LayoutConstraint::make(*defaultButton, LayoutAttribute::Right, LayoutRelation::Equal, &content.layoutMarginsGuide(), LayoutAttribute::Right, 1, 0)->setActive(true);
    // The swatch ends at the Default button while it shows, else at the row's edge.
    cell->m_defaultColorLinkConstraint = LayoutConstraint::make(*well, LayoutAttribute::Right, LayoutRelation::Equal, defaultButton.get(), LayoutAttribute::Left, 1, -8);
    cell->m_noDefaultColorLinkContraint = LayoutConstraint::make(*well, LayoutAttribute::Right, LayoutRelation::Equal, &content.layoutMarginsGuide(), LayoutAttribute::Right, 1, 0);
    // The title ends before the swatch, which has a size of its own; all stand on the row's middle.
    pinToTitleColumn(*label, content);
    pinAttribute(*label, LayoutAttribute::Right, *well, LayoutAttribute::Left, -8);
    setWidth(*well, kColorSwatchSide);
    setHeight(*well, kColorSwatchSide);
    for (auto* view : std::initializer_list<platform::View*> { label.get(), well.get(), defaultButton.get() })
        pinAttribute(*view, LayoutAttribute::CenterY, content, LayoutAttribute::CenterY);
    cell->setLabel(label);
    cell->m_colorWell = well;
    cell->m_defaultButton = defaultButton;
    // The actions hold the cell weakly because the cell's own view tree owns the buttons; a strong
    // capture would form a cycle.
    std::weak_ptr<platform::Responder> weakCell = cell;
    well->addAction(platform::kControlEventTouchUpInside, [weakCell](platform::Control&) {
        if (auto cell = std::static_pointer_cast<ColorCell>(weakCell.lock()))
            cell->colorAction();
    });
    defaultButton->addAction(platform::kControlEventTouchUpInside, [weakCell](platform::Control&) {
        if (auto cell = std::static_pointer_cast<ColorCell>(weakCell.lock()))
            cell->defaultAction();
    });
    return cell;
}

std::shared_ptr<TableViewCell> ColorCell::make(const std::string& text, std::optional<platform::Color> color, bool offersDefault, ResultHandler resultHandler)
{
    // When no ColorCell can be loaded, the caller gets an empty plain row instead of null, and the
    // handler is dropped.
    auto cell = std::dynamic_pointer_cast<ColorCell>(loadFromNib("ColorCell"));
    if (!cell)
        return std::make_shared<TableViewCell>();
    cell->label()->setText(text);
    auto& well = *cell->colorWell();
    applySwatchColor(well, color);
    // The thin border gives the swatch a visible outline even when it has no colour.
    well.setBorderColor(platform::Color::secondaryLabel());
    well.setBorderWidth(0.5);
    well.setCornerRadius(8);
    well.setClipsToBounds(true);
    auto& defaultButton = *cell->defaultButton();
    defaultButton.setCornerRadius(8);
    // Exactly one link may end up active, as both fix the swatch's right edge. Hiding the Default
    // button does not take it out of the layout, so without this switch the swatch would stay
    // beside an invisible button. With no default offered, the swatch's right edge lies on the
    // margin; otherwise it lies 8 points left of the button.
    cell->m_noDefaultColorLinkContraint->setActive(!offersDefault);
    cell->m_defaultColorLinkConstraint->setActive(offersDefault);
    defaultButton.setHidden(!offersDefault);
    if (offersDefault)
        defaultButton.setTitle(localizedString("Default"));
    cell->m_resultHandler = std::move(resultHandler);
    return cell;
}

void ColorCell::defaultAction()
{
    // Clearing involves no picker, so the handler is told at once, with no colour as the result.
    applySwatchColor(*colorWell(), std::nullopt);
    if (m_resultHandler)
        m_resultHandler(std::nullopt);
}

void ColorCell::colorAction()
{
    // Clear is just the picker's starting value for a swatch without colour. The swatch itself
    // stays unset, so closing the picker without a selection reports no colour rather than clear.
    auto current = colorWell()->backgroundColor();
    presentColorPicker(*this, current.value_or(platform::Color::clear()), *this, *this);
}

void ColorCell::keyboardSelect(TableViewController&, bool)
{
    colorAction();
}

void ColorCell::colorPickerViewControllerDidSelectColor(platform::ColorPickerViewController& picker)
{
    // Selections made while the picker is open change the swatch alone; the handler hears of the
    // last one through report.
    applySwatchColor(*colorWell(), picker.selectedColor());
}

void ColorCell::report()
{
    if (m_resultHandler)
        m_resultHandler(colorWell()->backgroundColor());
}

void ColorCell::colorPickerViewControllerDidFinish(platform::ColorPickerViewController&)
{
    report();
}

// A picker dismissed through its presentation, such as by a swipe, reports the colour here, just
// as finishing does.
void ColorCell::presentationControllerDidDismiss(platform::PresentationController&)
{
    report();
}

void ColorCell::releaseHandlers()
{
    // Once the handler is gone, taps and picker callbacks still recolour the swatch but report
    // nothing.
    TableViewCell::releaseHandlers();
    m_resultHandler = nullptr;
}

} // namespace vu
