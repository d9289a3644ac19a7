/*
 * Builds a row with a title and a right-aligned number, and opens the number keypad from it. The
 * number goes from make into the row, from select into the keypad and back through a callback,
 * which updates the label before telling the row's handler.
 */
#include "ui/controls/NumberInputCell.h"

#include "ui/shell/ResponderLookup.h"
#include "platform/ui/Label.h"
#include "ui/controls/NumberInputController.h"
#include "ui/tables/CellNibs.h"
#include "ui/tables/CellViews.h"

namespace vu {

namespace {

// Runs during static initialization; the name has to match the one make passes to loadFromNib.
[[maybe_unused]] const bool numberInputCellRegistered = registerCellNib<NumberInputCell>("NumberInputCell");

} // namespace

std::shared_ptr<platform::View> NumberInputCell::instantiateNib()
{
    auto cell = std::make_shared<NumberInputCell>();
    auto valueLabel = std::make_shared<platform::Label>();
    valueLabel->setTextAlignment(platform::TextAlignment::Right);
    addTitleAndControl(*cell, valueLabel);
    cell->m_valueLabel = valueLabel;
    return cell;
}

std::shared_ptr<TableViewCell> NumberInputCell::make(const std::string& title, std::int64_t value, bool hasPlusMinusKey, ResultHandler resultHandler)
{
    auto cell = std::dynamic_pointer_cast<NumberInputCell>(loadFromNib("NumberInputCell"));
    // If loading yields no cell of this type, the caller gets a bare row without title or handler.
    if (!cell)
        return std::make_shared<TableViewCell>();
    cell->label()->setText(title);
    cell->setValue(value);
    cell->m_hasPlusMinusKey = hasPlusMinusKey;
    cell->m_resultHandler = std::move(resultHandler);
    return cell;
}

void NumberInputCell::setValue(std::int64_t value)
{
    m_value = value;
    valueLabel()->setText(std::to_string(value));
}

void NumberInputCell::select(TableViewController&, bool)
{
    auto* presenter = firstViewController(*this);
    if (!presenter)
        return;
    // The keypad may outlive the row, so the callback holds it weakly and a late result is
    // dropped.
    std::weak_ptr<platform::Responder> weakCell = weak_from_this();
    NumberInputController::present(*valueLabel(), *presenter, m_value, m_hasPlusMinusKey, [weakCell](std::int64_t value) {
        auto cell = std::static_pointer_cast<NumberInputCell>(weakCell.lock());
        if (!cell)
            return;
        cell->setValue(value);
        if (cell->m_resultHandler)
            cell->m_resultHandler(value);
    });
}

void NumberInputCell::releaseHandlers()
{
    TableViewCell::releaseHandlers();
    m_resultHandler = nullptr;
}

} // namespace vu
