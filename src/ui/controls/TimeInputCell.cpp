#include "ui/controls/TimeInputCell.h"

#include "ui/shell/ResponderLookup.h"
#include "foundation/text/ValueFormatting.h"
#include "foundation/locale/LocalizedString.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "ui/controls/TimeInputViewController.h"
#include "ui/tables/CellNibs.h"
#include "ui/tables/CellViews.h"

namespace vu {

namespace {

[[maybe_unused]] const bool timeInputCellRegistered = registerCellNib<TimeInputCell>("TimeInputCell");

} // namespace

std::shared_ptr<platform::View> TimeInputCell::instantiateNib()
{
    auto cell = std::make_shared<TimeInputCell>();
    auto button = std::make_shared<platform::Button>();
    // The duration stands in a filled, rounded box: without room around it the fill hugged the
    // title's letters and read as a button held down rather than as a value to tap.
    button->setConfiguration(platform::ButtonConfiguration {});
    button->setBackgroundColor(platform::Color::secondarySystemBackground());
    addTitleAndControl(*cell, button);
    cell->m_timeButton = button;
    std::weak_ptr<platform::Responder> weakCell = cell;
    button->addAction(platform::kControlEventTouchUpInside, [weakCell](platform::Control& sender) {
        if (auto cell = std::static_pointer_cast<TimeInputCell>(weakCell.lock()))
            cell->openPicker(static_cast<platform::Button&>(sender));
    });
    return cell;
}

std::shared_ptr<TableViewCell> TimeInputCell::make(const std::string& title, std::optional<int> minuteInterval,
    bool includeNever, bool includeAlways, ResultHandler resultHandler, double time)
{
    auto cell = std::dynamic_pointer_cast<TimeInputCell>(loadFromNib("TimeInputCell"));
    if (!cell)
        return std::make_shared<TableViewCell>();
    cell->label()->setText(title);
    cell->m_minuteInterval = minuteInterval;
    cell->m_includeNever = includeNever;
    cell->m_includeAlways = includeAlways;
    cell->setTime(time);
    cell->timeButton()->setCornerRadius(8);
    cell->m_resultHandler = std::move(resultHandler);
    return cell;
}

void TimeInputCell::setTime(double time)
{
    m_time = time;
    // A count-down whose picker offers "Never" and no "Always" is off at 0, and its picker selects
    // "Never" there: the row says so too instead of "Always", which is the opposite of what it does.
    bool zeroMeansNever = m_includeNever && !m_includeAlways && time == 0;
    timeButton()->setTitle(zeroMeansNever ? localizedString("Never") : formatDuration(time, localizedString));
}

void TimeInputCell::openPicker(platform::Button& sender)
{
    auto* presenter = firstViewController(*this);
    if (!presenter)
        return;
    std::weak_ptr<platform::Responder> weakCell = weak_from_this();
    TimeInputViewController::present(*presenter, sender, m_minuteInterval, m_includeNever, m_includeAlways,
        [weakCell](double time) {
            auto cell = std::static_pointer_cast<TimeInputCell>(weakCell.lock());
            if (!cell)
                return;
            cell->setTime(time);
            if (cell->m_resultHandler)
                cell->m_resultHandler(time);
        },
        m_time);
}

void TimeInputCell::releaseHandlers()
{
    TableViewCell::releaseHandlers();
    m_resultHandler = nullptr;
}

} // namespace vu
