/*
 * Builds a plain grey divider row with selection styling turned off.
 */
#include "ui/controls/SeparatorCell.h"

namespace vu {

std::shared_ptr<SeparatorCell> SeparatorCell::make()
{
    auto cell = std::make_shared<SeparatorCell>();
    cell->setSelectionStyle(platform::TableViewCellSelectionStyle::None);
    cell->setBackgroundColor(platform::Color::systemGray4());
    // Painted like the cell itself, so the row is one even grey.
    cell->contentView().setBackgroundColor(platform::Color::systemGray4());
    cell->setSeparatorInset({});
    return cell;
}

} // namespace vu
