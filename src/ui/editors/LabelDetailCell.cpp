/*
 * Builds a row of a title and a detail text, loaded by its registered name, which passes a
 * selection to the handler given to make.
 */
#include "ui/editors/LabelDetailCell.h"

#include "platform/ui/Label.h"
#include "ui/tables/CellNibs.h"
#include "ui/tables/CellViews.h"

namespace vu {

namespace {

[[maybe_unused]] const bool labelDetailCellRegistered = registerCellNib<LabelDetailCell>("LabelDetailCell");

using platform::LayoutAttribute;

} // namespace

std::shared_ptr<platform::View> LabelDetailCell::instantiateNib()
{
    auto cell = std::make_shared<LabelDetailCell>();
    auto [title, detail] = addTitleAndDetail(*cell);
    // The shared helper leaves the left edge of the title to its callers: here it goes to the
    // margin, while FilterCheckItemCell puts it after its button.
    pinAttribute(*title, LayoutAttribute::Left, cell->contentView().layoutMarginsGuide(), LayoutAttribute::Left);
    cell->m_detail = detail;
    return cell;
}

std::shared_ptr<CollectionCell> LabelDetailCell::make(std::string title, std::string detail, SelectHandler handler)
{
    auto cell = std::dynamic_pointer_cast<LabelDetailCell>(loadFromNib("LabelDetailCell"));
    if (!cell)
        return std::make_shared<CollectionCell>();
    cell->label()->setText(std::move(title));
    cell->detail()->setText(std::move(detail));
    balanceLabelWidths(cell->label(), cell->detail());
    cell->setSelectHandler(std::move(handler));
    return cell;
}

} // namespace vu
