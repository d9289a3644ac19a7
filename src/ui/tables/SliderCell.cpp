/*
 * Lays out a title, a slider and a detail text in one line and hands slider movements to a
 * callback as whole numbers. The builder creates the views and wires the slider; make then loads
 * such a cell by its registered name and sets limits, value, end images and callback, in that
 * order. The slider's closure looks the callback up in the cell at each event, so it can be set
 * after the wiring and dropped by releaseHandlers.
 */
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

constexpr double kTitleShare = 0.5;

} // namespace

std::shared_ptr<platform::View> SliderCell::instantiateNib()
{
    auto cell = std::make_shared<SliderCell>();
    auto& content = cell->contentView();
    auto& margins = content.layoutMarginsGuide();
    auto title = addConstrainedSubview(content, std::make_shared<platform::Label>());
    auto detail = addConstrainedSubview(content, std::make_shared<platform::Label>());
    auto slider = addConstrainedSubview(content, std::make_shared<platform::Slider>());
    detail->setTextColor(platform::Color::secondaryLabel());
    // The title keeps its own width, up to half the row, where the titles of the caption rows
    // start; the slider takes the rest of the row up to the detail at the trailing margin.
    pinAttribute(*title, LayoutAttribute::Left, margins, LayoutAttribute::Left, 8);
    // An upper bound rather than a fixed width, measured against the whole content view and not
    // its margins: in a 320 point wide content view the title may take up to 160 points, and a
    // shorter one leaves more to the slider.
    platform::LayoutConstraint::make(*title, LayoutAttribute::Width, platform::LayoutRelation::LessThanOrEqual, &content,
        LayoutAttribute::Width, kTitleShare, 0)
        ->setActive(true);
    pinAttribute(*detail, LayoutAttribute::Right, margins, LayoutAttribute::Right);
    pinAttribute(*slider, LayoutAttribute::Left, *title, LayoutAttribute::Right, 12);
    pinAttribute(*slider, LayoutAttribute::Right, *detail, LayoutAttribute::Left, -8);
    // The list type is spelled out because the three pointers have different types, from which a
    // bare braced list could not be deduced.
    for (auto* view : std::initializer_list<platform::View*> { title.get(), detail.get(), slider.get() })
        pinAttribute(*view, LayoutAttribute::CenterY, content, LayoutAttribute::CenterY);
    cell->setLabel(title);
    std::weak_ptr<platform::Responder> weakCell = cell;
    slider->addAction(platform::kControlEventValueChanged, [weakCell](platform::Control& sender) {
        auto cell = std::static_pointer_cast<SliderCell>(weakCell.lock());
        // The cast drops the fraction, so 7.2 and 7.9 both arrive as 7: the callback can get the
        // same number several times during one drag.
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
    // Just the two ends count: { 0, 50, 100 } gives 0 to 100, and a single entry serves as both
    // limits. Without a range the slider keeps the limits it has.
    if (range && !range->empty()) {
        slider.setMinimumValue(static_cast<float>(range->front()));
        slider.setMaximumValue(static_cast<float>(range->back()));
        // Written again after the maximum, so that the last write of the minimum happens with the
        // new upper limit in place.
        slider.setMinimumValue(static_cast<float>(range->front()));
    }
    // Follows the limits so that the value is set against this row's range and not the slider's
    // earlier one.
    slider.setValue(static_cast<float>(value));
    if (icons && !icons->empty() && !icons->front().empty() && !icons->back().empty()) {
        // Both images are looked up before either is set, so a missing one leaves the slider with
        // neither.
        auto minimum = firstAvailableImage({ icons->front() });
        auto maximum = minimum ? firstAvailableImage({ icons->back() }) : nullptr;
        if (minimum && maximum) {
            slider.setMinimumValueImage(std::move(minimum));
            slider.setMaximumValueImage(std::move(maximum));
        }
    }
    // Stored last, so nothing done to the slider above can reach the callback.
    cell->m_resultHandler = std::move(resultHandler);
    return cell;
}

void SliderCell::releaseHandlers()
{
    TableViewCell::releaseHandlers();
    m_resultHandler = nullptr;
}

} // namespace vu
