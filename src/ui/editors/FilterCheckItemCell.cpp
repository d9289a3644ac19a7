/*
 * Builds a row with a round check button left of a title and a detail text. The class registers
 * itself under its nib name during static initialization, make loads a cell by that name and fills
 * it, and a tap on the button runs checkAction, which passes the new state to the check handler.
 * The mark is kept nowhere but in the button's selected state, which setChecked and checkAction
 * both change.
 */
#include "ui/editors/FilterCheckItemCell.h"

#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "ui/tables/CellNibs.h"
#include "ui/tables/CellViews.h"

namespace vu {

namespace {

[[maybe_unused]] const bool filterCheckItemCellRegistered = registerCellNib<FilterCheckItemCell>("FilterCheckItemCell");

using platform::LayoutAttribute;

} // namespace

std::shared_ptr<platform::View> FilterCheckItemCell::instantiateNib()
{
    auto cell = std::make_shared<FilterCheckItemCell>();
    auto [title, detail] = addTitleAndDetail(*cell);
    auto& content = cell->contentView();
    auto button = addConstrainedSubview(content, std::make_shared<platform::Button>());
    button->setImage(platform::Image::systemImage("circle"), platform::ControlState::Normal);
    button->setImage(platform::Image::systemImage("checkmark.circle.fill"), platform::ControlState::Selected);
    pinAttribute(*button, LayoutAttribute::Left, content.layoutMarginsGuide(), LayoutAttribute::Left);
    pinAttribute(*button, LayoutAttribute::CenterY, content, LayoutAttribute::CenterY);
    pinAttribute(*title, LayoutAttribute::Left, *button, LayoutAttribute::Right, 12);
    // The content view holds the button and the button holds this action, so a strong capture of
    // the cell would close an ownership cycle.
    std::weak_ptr<platform::Responder> weakCell = cell;
    button->addAction(platform::kControlEventTouchUpInside, [weakCell](platform::Control&) {
        if (auto cell = std::static_pointer_cast<FilterCheckItemCell>(weakCell.lock()))
            cell->checkAction();
    });
    cell->m_detailLabel = detail;
    cell->m_checkButton = button;
    return cell;
}

std::shared_ptr<CollectionCell> FilterCheckItemCell::make(std::string title, std::string detail, bool checked)
{
    auto cell = std::dynamic_pointer_cast<FilterCheckItemCell>(loadFromNib("FilterCheckItemCell"));
    if (!cell)
        return std::make_shared<CollectionCell>();
    cell->label()->setText(std::move(title));
    cell->detailLabel()->setText(std::move(detail));
    cell->checkButton()->setSelected(checked);
    cell->setSeparatorInset({ 0, 56, 0, 0 });
    return cell;
}

void FilterCheckItemCell::setChecked(bool checked)
{
    checkButton()->setSelected(checked);
}

void FilterCheckItemCell::checkAction()
{
    auto& button = *checkButton();
    // The flip comes before the report, so the handler receives the new state: a tap on an
    // unchecked row reports true.
    button.setSelected(!button.isSelected());
    if (checkHandler())
        checkHandler()(button.isSelected());
}

} // namespace vu
