/*
 * Shows two pickers for the ends of a span and reports both values whenever one changes.
 * instantiateNib() builds them for date and time, and make() narrows them to the time of day if
 * asked and sets their start values. In dateAction() full dates pass through unchanged, while
 * times of day are first lifted by whole days where they would fall before the reference date.
 */
#include "ui/tables/FilterDateSpanCell.h"

#include "platform/foundation/TimeZone.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/Label.h"
#include "ui/tables/CellNibs.h"
#include "ui/tables/CellViews.h"

#include <cmath>

namespace vu {

namespace {

using platform::LayoutAttribute;

// The initializer registers the cell under the name make() loads it by.
[[maybe_unused]] const bool filterDateSpanCellRegistered = registerCellNib<FilterDateSpanCell>("FilterDateSpanCell");

constexpr double kSecondsPerDay = 86400;

// A time of day read from a picker can lie before the reference date once the daylight-saving
// shift is added; whole days bring it back.
double raisedToTheReferenceDay(double seconds, double shift)
{
    // Rounds the shortfall up to whole days, which keeps the time of day. With no shift, -3600
    // becomes 82800. With a shift of 3600, -3600 stays, as the sum is exactly 0, and -90000
    // becomes -3600. So the result itself can be negative; only its sum with the shift can't.
    if (seconds + shift < 0)
        seconds += std::ceil(-(seconds + shift) / kSecondsPerDay) * kSecondsPerDay;
    return seconds;
}

} // namespace

std::shared_ptr<platform::View> FilterDateSpanCell::instantiateNib()
{
    auto cell = std::make_shared<FilterDateSpanCell>();
    auto& content = cell->contentView();
    auto label = addConstrainedSubview(content, std::make_shared<platform::Label>());
    auto from = addConstrainedSubview(content, std::make_shared<platform::DatePicker>());
    auto to = addConstrainedSubview(content, std::make_shared<platform::DatePicker>());
    // The title stands where the other rows' titles stand, and gives way to the pickers.
    pinToTitleColumn(*label, content);
    pinAttribute(*label, LayoutAttribute::CenterY, content, LayoutAttribute::CenterY);
    // The chain runs from right to left: "to" at the margin, "from" beside it, and the title
    // ending 8 before "from".
    pinAttribute(*label, LayoutAttribute::Right, *from, LayoutAttribute::Left, -8);
    wrapInRow(*label, content);
    pinAttribute(*to, LayoutAttribute::Right, content.layoutMarginsGuide(), LayoutAttribute::Right);
    pinAttribute(*to, LayoutAttribute::CenterY, content, LayoutAttribute::CenterY);
    pinAttribute(*from, LayoutAttribute::Right, *to, LayoutAttribute::Left, -8);
    pinAttribute(*from, LayoutAttribute::CenterY, content, LayoutAttribute::CenterY);
    std::weak_ptr<platform::Responder> weakCell = cell;
    // One action serves both pickers, because dateAction() reads the two of them anyway.
    for (auto& picker : { from, to }) {
        picker->setDatePickerMode(platform::DatePicker::Mode::DateAndTime);
        picker->addAction(platform::kControlEventValueChanged, [weakCell](platform::Control& sender) {
            if (auto cell = std::static_pointer_cast<FilterDateSpanCell>(weakCell.lock()))
                cell->dateAction(static_cast<platform::DatePicker&>(sender));
        });
    }
    cell->setLabel(label);
    cell->m_fromDatePicker = from;
    cell->m_toDatePicker = to;
    return cell;
}

std::shared_ptr<TableViewCell> FilterDateSpanCell::make(std::string label, bool timeOnly, ResultHandler resultHandler, double from, double to)
{
    auto cell = std::dynamic_pointer_cast<FilterDateSpanCell>(loadFromNib("FilterDateSpanCell"));
    if (!cell)
        return std::make_shared<TableViewCell>();
    cell->label()->setText(std::move(label));
    for (auto* picker : { cell->fromDatePicker(), cell->toDatePicker() }) {
        // No zone of its own: the picker shows the system's current zone.
        picker->setTimeZone(std::nullopt);
        // The pickers come as date and time from instantiateNib(), so only the other case needs
        // setting.
        if (timeOnly)
            picker->setDatePickerMode(platform::DatePicker::Mode::Time);
    }
    cell->fromDatePicker()->setDate(platform::Date::fromTimeIntervalSinceReferenceDate(from));
    cell->toDatePicker()->setDate(platform::Date::fromTimeIntervalSinceReferenceDate(to));
    // Set after the dates, so that filling the pickers can't reach this handler.
    cell->m_resultHandler = std::move(resultHandler);
    return cell;
}

// The sender only tells the mode, which make() sets alike on both pickers. The raised values go to
// the handler; the pickers keep their own dates.
void FilterDateSpanCell::dateAction(platform::DatePicker& sender)
{
    double from = fromDatePicker()->date().timeIntervalSinceReferenceDate();
    double to = toDatePicker()->date().timeIntervalSinceReferenceDate();
    if (sender.datePickerMode() == platform::DatePicker::Mode::Time) {
        // The shift is that of the present moment, not of the picked date, and it only decides how
        // many days are added.
        double shift = platform::daylightSavingTimeOffset(platform::Date::now());
        from = raisedToTheReferenceDay(from, shift);
        to = raisedToTheReferenceDay(to, shift);
    }
    if (m_resultHandler)
        m_resultHandler(from, to);
}

void FilterDateSpanCell::releaseHandlers()
{
    TableViewCell::releaseHandlers();
    m_resultHandler = nullptr;
}

} // namespace vu
