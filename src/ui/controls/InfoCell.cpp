#include "ui/controls/InfoCell.h"

#include "platform/ui/Label.h"
#include "ui/tables/CellNibs.h"

namespace vu {

namespace {

[[maybe_unused]] const bool infoCellRegistered = registerCellNib<InfoCell>("InfoCell");

} // namespace

std::shared_ptr<platform::View> InfoCell::instantiateNib()
{
    auto cell = std::make_shared<InfoCell>();
    auto label = std::make_shared<platform::Label>();
    label->setNumberOfLines(0);
    cell->contentView().addSubview(label);
    cell->setLabel(label);
    return cell;
}

} // namespace vu
