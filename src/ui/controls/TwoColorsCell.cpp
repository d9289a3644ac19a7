/*
 * Lays out a row with two captioned colour swatches and a Default button, and reports both colours
 * together. A tap on a swatch records its tag and opens a colour picker with the cell as delegate;
 * each pick repaints that swatch, and closing the picker reports. The swatches' background colours
 * are the only record of the chosen colours, so they must be up to date before report reads them.
 */
#include "ui/controls/TwoColorsCell.h"

#include "foundation/locale/LocalizedString.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "ui/controls/ColorPickerPresentation.h"
#include "ui/controls/ViewConstraints.h"
#include "ui/tables/CellNibs.h"
#include "ui/tables/CellViews.h"

namespace vu {

namespace {

// The name must match the one make passes to loadFromNib.
[[maybe_unused]] const bool twoColorsCellRegistered = registerCellNib<TwoColorsCell>("TwoColorsCell");

} // namespace

std::shared_ptr<platform::View> TwoColorsCell::instantiateNib()
{
    auto cell = std::make_shared<TwoColorsCell>();
    auto label = std::make_shared<platform::Label>();
    auto first = std::make_shared<platform::Button>(platform::Button::Type::Custom);
    auto second = std::make_shared<platform::Button>(platform::Button::Type::Custom);
    auto defaultButton = std::make_shared<platform::Button>();
    defaultButton->setTitle(localizedString("Default"));
    auto label1 = std::make_shared<platform::Label>();
    auto label2 = std::make_shared<platform::Label>();
    // colorAction stores these tags and targetSwatch compares them with 1, so the three places
    // must agree.
    first->setTag(1);
    second->setTag(2);
    auto& content = cell->contentView();
    // All six views are added before the pins below join them to each other, because a constraint
    // between siblings needs a common ancestor.
    for (auto& view : std::initializer_list<std::shared_ptr<platform::View>> { label, label1, first, label2, second, defaultButton }) {
        addConstrainedSubview(content, view);
        pinAttribute(*view, platform::LayoutAttribute::CenterY, content, platform::LayoutAttribute::CenterY);
    }
    // From the trailing margin: Default, then each swatch after its caption; the title takes the rest.
    using platform::LayoutAttribute;
    pinAttribute(*defaultButton, LayoutAttribute::Right, content.layoutMarginsGuide(), LayoutAttribute::Right);
    // The offsets are negative because each view ends to the left of its neighbour: second.right =
    // defaultButton.left − 12 leaves a gap of 12.
    pinAttribute(*second, LayoutAttribute::Right, *defaultButton, LayoutAttribute::Left, -12);
    pinAttribute(*label2, LayoutAttribute::Right, *second, LayoutAttribute::Left, -6);
    pinAttribute(*first, LayoutAttribute::Right, *label2, LayoutAttribute::Left, -12);
    pinAttribute(*label1, LayoutAttribute::Right, *first, LayoutAttribute::Left, -6);
    pinToTitleColumn(*label, content);
    pinAttribute(*label, LayoutAttribute::Right, *label1, LayoutAttribute::Left, -8);
    for (auto* swatch : { first.get(), second.get() }) {
        setWidth(*swatch, kColorSwatchSide);
        setHeight(*swatch, kColorSwatchSide);
    }
    cell->setLabel(label);
    // The cell keeps weak references to the controls; the content view they were added to holds
    // them.
    cell->m_iconColorButton1 = first;
    cell->m_iconColorButton2 = second;
    cell->m_defaultButton = defaultButton;
    cell->m_label1 = label1;
    cell->m_label2 = label2;
    // The cell holds the buttons and the buttons hold their actions, so a strong capture would
    // keep the cell alive for good.
    std::weak_ptr<platform::Responder> weakCell = cell;
    for (auto& swatch : { first, second }) {
        // Both swatches share this action; the sender's tag tells them apart.
        swatch->addAction(platform::kControlEventTouchUpInside, [weakCell](platform::Control& sender) {
            if (auto cell = std::static_pointer_cast<TwoColorsCell>(weakCell.lock()))
                cell->colorAction(static_cast<platform::Button&>(sender));
        });
    }
    defaultButton->addAction(platform::kControlEventTouchUpInside, [weakCell](platform::Control&) {
        if (auto cell = std::static_pointer_cast<TwoColorsCell>(weakCell.lock()))
            cell->defaultAction();
    });
    return cell;
}

std::shared_ptr<TableViewCell> TwoColorsCell::make(const std::string& text, std::string_view firstCaptionKey,
    std::string_view secondCaptionKey, std::optional<platform::Color> first, std::optional<platform::Color> second,
    ResultHandler resultHandler)
{
    auto cell = std::dynamic_pointer_cast<TwoColorsCell>(loadFromNib("TwoColorsCell"));
    // If the nib gives no cell of this class, the caller still gets an empty plain row rather than
    // null, and the result handler is dropped.
    if (!cell)
        return std::make_shared<TableViewCell>();
    cell->label()->setText(text);
    cell->label1()->setText(localizedString(firstCaptionKey));
    cell->label2()->setText(localizedString(secondCaptionKey));
    cell->defaultButton()->setCornerRadius(8);
    applySwatchColor(*cell->iconColorButton1(), first);
    applySwatchColor(*cell->iconColorButton2(), second);
    for (auto* swatch : { cell->iconColorButton1(), cell->iconColorButton2() }) {
        swatch->setBorderColor(platform::Color::secondaryLabel());
        swatch->setBorderWidth(0.5);
        swatch->setCornerRadius(8);
    }
    cell->m_resultHandler = std::move(resultHandler);
    return cell;
}

// The selection starts at 0, which resolves to the second swatch like any value but 1. Both
// buttons must still exist, as the pointers are not checked.
platform::Button& TwoColorsCell::targetSwatch() const
{
    return m_currentSelection == 1 ? *iconColorButton1() : *iconColorButton2();
}

void TwoColorsCell::colorAction(platform::Button& sender)
{
    // Stored before targetSwatch is called, which depends on it, and kept while the picker is open
    // so that later picks reach the same swatch.
    m_currentSelection = sender.tag();
    auto current = targetSwatch().backgroundColor();
    // Blue is only the picker's starting colour for a swatch without one; the swatch itself
    // changes when a colour is picked.
    presentColorPicker(*this, current.value_or(platform::Color::systemBlue()), *this, *this);
}

void TwoColorsCell::defaultAction()
{
    // Both swatches are reset before the single report, so the handler never sees one cleared and
    // the other still old.
    applySwatchColor(*iconColorButton1(), std::nullopt);
    applySwatchColor(*iconColorButton2(), std::nullopt);
    report();
}

void TwoColorsCell::report()
{
    if (m_resultHandler)
        m_resultHandler(iconColorButton1()->backgroundColor(), iconColorButton2()->backgroundColor());
}

// Repaints without reporting, so trying several colours in an open picker does not call the
// handler for each.
void TwoColorsCell::colorPickerViewControllerDidSelectColor(platform::ColorPickerViewController& picker)
{
    applySwatchColor(targetSwatch(), picker.selectedColor());
}

// Reports even if no colour was picked, as nothing compares the colours with the earlier ones.
void TwoColorsCell::colorPickerViewControllerDidFinish(platform::ColorPickerViewController&)
{
    report();
}

// Covers a picker closed by dismissing its presentation, which reports in the same way as
// finishing.
void TwoColorsCell::presentationControllerDidDismiss(platform::PresentationController&)
{
    report();
}

void TwoColorsCell::releaseHandlers()
{
    TableViewCell::releaseHandlers();
    // Frees what the handler captured; a picker that closes later finds no handler and report does
    // nothing.
    m_resultHandler = nullptr;
}

} // namespace vu
