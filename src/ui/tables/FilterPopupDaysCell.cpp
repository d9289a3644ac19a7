/*
 * Pairs the inherited operator popup with a count of days that is typed on a number pad. The count
 * lives in the cell, and the button's title is only text made from it, so each change of the count
 * is followed by updateDaysTitle(). A new number and a new operator both end in the same handler,
 * which gets the operator index and the count together.
 */
#include "ui/tables/FilterPopupDaysCell.h"

#include "ui/shell/ResponderLookup.h"
#include "foundation/locale/LocalizedString.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "ui/controls/NumberInputController.h"
#include "ui/tables/CellNibs.h"
#include "ui/tables/CellViews.h"

#include <limits>

namespace vu {

namespace {

using platform::LayoutAttribute;

// The name given here is the key make() uses, so both must stay the same.
[[maybe_unused]] const bool filterPopupDaysCellRegistered = registerCellNib<FilterPopupDaysCell>("FilterPopupDaysCell");

} // namespace

std::shared_ptr<platform::View> FilterPopupDaysCell::instantiateNib()
{
    auto cell = std::make_shared<FilterPopupDaysCell>();
    auto& content = cell->contentView();
    auto label = addConstrainedSubview(content, std::make_shared<platform::Label>());
    auto operatorButton = addOperatorButton(*cell);
    // Looks like the operator button, but a press goes to daysAction() and opens the number input
    // instead of a menu.
    auto days = addConstrainedSubview(content, makePopupButton());
    pinAttribute(*label, LayoutAttribute::Left, content.layoutMarginsGuide(), LayoutAttribute::Left);
    pinAttribute(*label, LayoutAttribute::CenterY, content, LayoutAttribute::CenterY);
    pinAttribute(*days, LayoutAttribute::Right, content.layoutMarginsGuide(), LayoutAttribute::Right);
    pinAttribute(*days, LayoutAttribute::CenterY, content, LayoutAttribute::CenterY);
    // Completes the layout of the operator button, which addOperatorButton() centred only
    // vertically.
    pinAttribute(*operatorButton, LayoutAttribute::Right, *days, LayoutAttribute::Left, -8);
    std::weak_ptr<platform::Responder> weakCell = cell;
    days->addAction(platform::kControlEventTouchUpInside, [weakCell](platform::Control& sender) {
        if (auto cell = std::static_pointer_cast<FilterPopupDaysCell>(weakCell.lock()))
            cell->daysAction(static_cast<platform::Button&>(sender));
    });
    cell->setLabel(label);
    cell->m_daysButton = days;
    return cell;
}

std::shared_ptr<TableViewCell> FilterPopupDaysCell::make(std::string label, std::vector<std::string> operatorValues, int operatorIndex,
    int days, ResultHandler resultHandler)
{
    auto cell = std::dynamic_pointer_cast<FilterPopupDaysCell>(loadFromNib("FilterPopupDaysCell"));
    if (!cell)
        return std::make_shared<TableViewCell>();
    cell->label()->setText(std::move(label));
    // Set before the title is made, because updateDaysTitle() reads it.
    cell->m_days = days;
    cell->updateDaysTitle();
    cell->setOperators(std::move(operatorValues), operatorIndex);
    cell->m_resultHandler = std::move(resultHandler);
    return cell;
}

// A count of 7 gives "7", a space and the localized text for "DaysAgo".
void FilterPopupDaysCell::updateDaysTitle()
{
    daysButton()->setTitle(std::to_string(m_days) + " " + localizedString("DaysAgo"));
}

void FilterPopupDaysCell::daysAction(platform::Button& sender)
{
    // The number input needs a view controller to appear on; without one the press is ignored.
    auto* presenter = firstViewController(*this);
    if (!presenter)
        return;
    // The input can still be open when the cell goes away, so the callback looks the cell up
    // again.
    std::weak_ptr<platform::Responder> weakThis = weak_from_this();
    NumberInputController::present(sender, *presenter, m_days, false, [weakThis](std::int64_t value) {
        auto cell = std::static_pointer_cast<FilterPopupDaysCell>(weakThis.lock());
        // The keypad allows any 64-bit number; a count of days beyond an int is not one.
        if (!cell || value > std::numeric_limits<int>::max())
            return;
        // The check above makes this cast fit: with a 32-bit int, 2147483647 is still taken, while
        // 2147483648 leaves count and title as they were and reports nothing.
        cell->m_days = static_cast<int>(value);
        cell->updateDaysTitle();
        if (cell->m_resultHandler)
            cell->m_resultHandler(cell->selectedOperatorIndex(), cell->m_days);
    });
}

// Sends the stored count, as the button holds it only as part of a localized title.
void FilterPopupDaysCell::reportOperatorChange()
{
    if (m_resultHandler)
        m_resultHandler(selectedOperatorIndex(), m_days);
}

// The number input may still deliver a value after this; the count and title then change, but
// nothing is reported.
void FilterPopupDaysCell::releaseHandlers()
{
    TableViewCell::releaseHandlers();
    m_resultHandler = nullptr;
}

} // namespace vu
