#include "ui/tables/SliderCell.h"

#include "platform/ui/Label.h"
#include "platform/ui/Slider.h"
#include "ui/controls/ImageRoutines.h"
#include "ui/tables/CellNibs.h"
#include "ui/tables/CellViews.h"

namespace vu {

namespace {

using platform::LayoutAttribute;

[[maybe_unused]] const bool sliderCellRegistered = registerCellNib<SliderCell>("SliderCell");

} // namespace

std::shared_ptr<platform::View> SliderCell::instantiateNib()
{
    auto cell = std::make_shared<SliderCell>();
    auto [title, detail] = addTitleAndDetail(*cell);
    auto& content = cell->contentView();
    pinAttribute(*title, LayoutAttribute::Left, content.layoutMarginsGuide(), LayoutAttribute::Left);
    auto slider = addConstrainedSubview(content, std::make_shared<platform::Slider>());
    pinAttribute(*slider, LayoutAttribute::Left, *title, LayoutAttribute::Right, 12);
    pinAttribute(*slider, LayoutAttribute::Right, *detail, LayoutAttribute::Left, -8);
    pinAttribute(*slider, LayoutAttribute::CenterY, content, LayoutAttribute::CenterY);
    std::weak_ptr<platform::Responder> weakCell = cell;
    slider->addAction(platform::kControlEventValueChanged, [weakCell](platform::Control& sender) {
        auto cell = std::static_pointer_cast<SliderCell>(weakCell.lock());
        if (cell && cell->m_resultHandler)
            cell->m_resultHandler(static_cast<int>(static_cast<platform::Slider&>(sender).value()));
    });
    cell->m_slider = slider;
    cell->m_detailLabel = detail;
    return cell;
}

std::shared_ptr<TableViewCell> SliderCell::make(std::string title, int value, std::optional<std::vector<int>> range,
    std::optional<std::vector<std::string>> icons, ResultHandler resultHandler)
{
    auto cell = std::dynamic_pointer_cast<SliderCell>(loadFromNib("SliderCell"));
    if (!cell)
        return std::make_shared<TableViewCell>();
    cell->label()->setText(std::move(title));
    auto& slider = *cell->slider();
    if (range && !range->empty()) {
        slider.setMinimumValue(static_cast<float>(range->front()));
        slider.setMaximumValue(static_cast<float>(range->back()));
        slider.setMinimumValue(static_cast<float>(range->front()));
    }
    slider.setValue(static_cast<float>(value));
    if (icons && !icons->empty() && !icons->front().empty() && !icons->back().empty()) {
        auto minimum = firstAvailableImage({ icons->front() });
        auto maximum = minimum ? firstAvailableImage({ icons->back() }) : nullptr;
        if (minimum && maximum) {
            slider.setMinimumValueImage(std::move(minimum));
            slider.setMaximumValueImage(std::move(maximum));
        }
    }
    cell->m_resultHandler = std::move(resultHandler);
    return cell;
}

void SliderCell::releaseHandlers()
{
    TableViewCell::releaseHandlers();
    m_resultHandler = nullptr;
}

} // namespace vu
