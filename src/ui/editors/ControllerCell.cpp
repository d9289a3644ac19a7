/*
 * Builds a settings row with a title, a detail and an optional icon. instantiateNib creates the
 * views with two competing constraints for the title's left edge, and make switches off the one
 * that does not fit. The cell owns both constraints but holds its views weakly.
 */
#include "ui/editors/ControllerCell.h"

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "ui/tables/CellNibs.h"
#include "ui/tables/CellViews.h"

namespace vu {

namespace {

// The name must match the one make passes to loadFromNib.
[[maybe_unused]] const bool controllerCellRegistered = registerCellNib<ControllerCell>("ControllerCell");

using platform::LayoutAttribute;

} // namespace

std::shared_ptr<platform::View> ControllerCell::instantiateNib()
{
    auto cell = std::make_shared<ControllerCell>();
    auto [title, detail] = addTitleAndDetail(*cell);
    auto& content = cell->contentView();
    auto icon = addConstrainedSubview(content, std::make_shared<platform::ImageView>());
    pinAttribute(*icon, LayoutAttribute::Left, content.layoutMarginsGuide(), LayoutAttribute::Left);
    pinAttribute(*icon, LayoutAttribute::CenterY, content, LayoutAttribute::CenterY);
    cell->m_iconView = icon;
    cell->m_detailLabel = detail;
    cell->m_iconLabelContraint = pinAttribute(*title, LayoutAttribute::Left, *icon, LayoutAttribute::Right, 12);
    cell->m_superViewLabelConstraint = pinToTitleColumn(*title, content);
    cell->setAccessoryType(platform::TableViewCellAccessoryType::DisclosureIndicator);
    return cell;
}

std::shared_ptr<ControllerCell> ControllerCell::make(
    std::string title, std::shared_ptr<platform::Image> icon, std::optional<std::string> detail, SelectHandler handler)
{
    auto cell = std::dynamic_pointer_cast<ControllerCell>(loadFromNib("ControllerCell"));
    // Returns early because a cell not built by instantiateNib has null views and constraints.
    if (!cell)
        return std::make_shared<ControllerCell>();
    cell->label()->setText(std::move(title));
    cell->detailLabel()->setText(std::move(detail));
    if (icon) {
        cell->iconView()->setImage(std::move(icon));
        cell->superViewLabelConstraint()->setActive(false);
    } else {
        // A hidden view still takes part in layout, so the title must also be released from it.
        cell->iconView()->setHidden(true);
        cell->iconLabelContraint()->setActive(false);
    }
    balanceLabelWidths(cell->label(), cell->detailLabel());
    cell->setSelectHandler(std::move(handler));
    // Keeps the disclosure indicator visible while the table is being edited.
    cell->setEditingAccessoryType(cell->accessoryType());
    return cell;
}

} // namespace vu
