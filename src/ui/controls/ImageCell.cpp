#include "ui/controls/ImageCell.h"

#include "platform/ui/ImageView.h"
#include "ui/tables/CellNibs.h"
#include "ui/tables/CellViews.h"

namespace vu {

namespace {

using platform::LayoutAttribute;

[[maybe_unused]] const bool imageCellRegistered = registerCellNib<ImageCell>("ImageCell");

} // namespace

std::shared_ptr<platform::View> ImageCell::instantiateNib()
{
    auto cell = std::make_shared<ImageCell>();
    auto& content = cell->contentView();
    auto& margins = content.layoutMarginsGuide();
    auto imageView = addConstrainedSubview(content, std::make_shared<platform::ImageView>());
    imageView->setContentMode(platform::ImageView::ContentMode::ScaleAspectFit);
    // The image stands whole in the middle of the row, which is as high as the image (a code to
    // scan) and its margins; one wider than the row is scaled down to the margins.
    pinAttribute(*imageView, LayoutAttribute::Top, margins, LayoutAttribute::Top);
    pinAttribute(*imageView, LayoutAttribute::Bottom, margins, LayoutAttribute::Bottom);
    pinAttribute(*imageView, LayoutAttribute::CenterX, content, LayoutAttribute::CenterX);
    platform::LayoutConstraint::make(*imageView, LayoutAttribute::Width, platform::LayoutRelation::LessThanOrEqual, &margins,
        LayoutAttribute::Width, 1, 0)
        ->setActive(true);
    cell->m_imgView = imageView;
    return cell;
}

} // namespace vu
