/*
 * Pairs the inherited operator popup with a date picker and reports the two as one result.
 * instantiateNib() builds the views and make() fills them. A change can start at either control:
 * the picker leads to dateAction(), a pick in the popup to reportOperatorChange(). Both send the
 * full pair, so the receiver never has to remember the other half.
 */
#include "ui/tables/FilterPopupDateCell.h"

#include "platform/ui/Button.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/Label.h"
#include "ui/tables/CellNibs.h"
#include "ui/tables/CellViews.h"

namespace vu {

namespace {

using platform::LayoutAttribute;

// Ties the cell to the name that make() loads; a mismatch would leave make() with its plain
// fallback cell.
[[maybe_unused]] const bool filterPopupDateCellRegistered = registerCellNib<FilterPopupDateCell>("FilterPopupDateCell");

} // namespace

std::shared_ptr<platform::View> FilterPopupDateCell::instantiateNib()
{
    auto cell = std::make_shared<FilterPopupDateCell>();
    auto& content = cell->contentView();
    auto label = addConstrainedSubview(content, std::make_shared<platform::Label>());
    // Also wires the press to the popup; only the horizontal place is left to set, which is done
    // below against the picker.
    auto operatorButton = addOperatorButton(*cell);
    auto picker = addConstrainedSubview(content, std::make_shared<platform::DatePicker>());
    picker->setDatePickerMode(platform::DatePicker::Mode::Date);
    pinToTitleColumn(*label, content);
    pinAttribute(*label, LayoutAttribute::CenterY, content, LayoutAttribute::CenterY);
    pinAttribute(*picker, LayoutAttribute::Right, content.layoutMarginsGuide(), LayoutAttribute::Right);
    pinAttribute(*picker, LayoutAttribute::CenterY, content, LayoutAttribute::CenterY);
    pinAttribute(*operatorButton, LayoutAttribute::Right, *picker, LayoutAttribute::Left, -8);
    // Weak, so that the picker's action doesn't keep the cell that holds the picker alive.
    std::weak_ptr<platform::Responder> weakCell = cell;
    picker->addAction(platform::kControlEventValueChanged, [weakCell](platform::Control& sender) {
        if (auto cell = std::static_pointer_cast<FilterPopupDateCell>(weakCell.lock()))
            cell->dateAction(static_cast<platform::DatePicker&>(sender));
    });
    cell->setLabel(label);
    cell->m_datePicker = picker;
    return cell;
}

std::shared_ptr<TableViewCell> FilterPopupDateCell::make(std::string label, std::vector<std::string> operatorValues, int operatorIndex,
    ResultHandler resultHandler, double date)
{
    auto cell = std::dynamic_pointer_cast<FilterPopupDateCell>(loadFromNib("FilterPopupDateCell"));
    if (!cell)
        return std::make_shared<TableViewCell>();
    cell->label()->setText(std::move(label));
    // Needs the operator button made in instantiateNib(), as it writes the chosen title there.
    cell->setOperators(std::move(operatorValues), operatorIndex);
    cell->m_resultHandler = std::move(resultHandler);
    cell->datePicker()->setDate(platform::Date::fromTimeIntervalSinceReferenceDate(date));
    return cell;
}

void FilterPopupDateCell::dateAction(platform::DatePicker& sender)
{
    if (m_resultHandler)
        m_resultHandler(selectedOperatorIndex(), sender.date().timeIntervalSinceReferenceDate());
}

// Called by the base class after it has stored the new index. No picker is the sender here, so the
// date is read from the cell's own.
void FilterPopupDateCell::reportOperatorChange()
{
    if (m_resultHandler)
        m_resultHandler(selectedOperatorIndex(), datePicker()->date().timeIntervalSinceReferenceDate());
}

// Both report paths test the handler, so either control may still change afterwards without a
// call.
void FilterPopupDateCell::releaseHandlers()
{
    TableViewCell::releaseHandlers();
    m_resultHandler = nullptr;
}

} // namespace vu
