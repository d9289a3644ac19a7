/*
 * Builds a table row that holds one wrapping text label and registers it under its class name, so
 * that a lookup by that name reaches instantiateNib.
 */
#include "ui/controls/InfoCell.h"

#include "platform/ui/Label.h"
#include "ui/tables/CellNibs.h"
#include "ui/tables/CellViews.h"

namespace vu {

namespace {

[[maybe_unused]] const bool infoCellRegistered = registerCellNib<InfoCell>("InfoCell");

} // namespace

std::shared_ptr<platform::View> InfoCell::instantiateNib()
{
    auto cell = std::make_shared<InfoCell>();
    auto& content = cell->contentView();
    auto label = addConstrainedSubview(content, std::make_shared<platform::Label>());
    // Zero lifts the limit on lines; with top and bottom pinned to the margins below, a longer
    // text asks for a taller row.
    label->setNumberOfLines(0);
    using platform::LayoutAttribute;
    // The text starts where the titles of the rows around it start.
    pinToTitleColumn(*label, content);
    for (auto attribute : { LayoutAttribute::Right, LayoutAttribute::Top, LayoutAttribute::Bottom })
        pinAttribute(*label, attribute, content.layoutMarginsGuide(), attribute);
    cell->setLabel(label);
    return cell;
}

} // namespace vu
