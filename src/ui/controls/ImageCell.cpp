#include "ui/controls/ImageCell.h"

#include "platform/ui/ImageView.h"
#include "ui/tables/CellNibs.h"

namespace vu {

namespace {

[[maybe_unused]] const bool imageCellRegistered = registerCellNib<ImageCell>("ImageCell");

} // namespace

std::shared_ptr<platform::View> ImageCell::instantiateNib()
{
    auto cell = std::make_shared<ImageCell>();
    auto imageView = std::make_shared<platform::ImageView>();
    imageView->setContentMode(platform::ImageView::ContentMode::ScaleAspectFit);
    cell->contentView().addSubview(imageView);
    cell->m_imgView = imageView;
    return cell;
}

} // namespace vu
