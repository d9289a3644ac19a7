/*
 * Builds a filter row that pairs an operator popup with a text field and reports both values
 * through one handler. Typing alone reports nothing: the Return key ends editing, and the end of
 * editing calls the handler. Changing the operator reports at once with whatever text the field
 * holds.
 */
#include "ui/tables/FilterPopupTextfieldCell.h"

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "ui/tables/CellNibs.h"
#include "ui/tables/CellViews.h"

namespace vu {

namespace {

using platform::LayoutAttribute;

[[maybe_unused]] const bool filterPopupTextfieldCellRegistered = registerCellNib<FilterPopupTextfieldCell>("FilterPopupTextfieldCell");

} // namespace

std::shared_ptr<platform::View> FilterPopupTextfieldCell::instantiateNib()
{
    auto cell = std::make_shared<FilterPopupTextfieldCell>();
    auto& content = cell->contentView();
    auto label = addConstrainedSubview(content, std::make_shared<platform::Label>());
    auto operatorButton = addOperatorButton(*cell);
    auto field = addConstrainedSubview(content, std::make_shared<platform::TextField>());
    field->setBorderStyle(platform::TextField::BorderStyle::RoundedRect);
    pinToTitleColumn(*label, content);
    pinAttribute(*label, LayoutAttribute::CenterY, content, LayoutAttribute::CenterY);
    pinAttribute(*operatorButton, LayoutAttribute::Left, *label, LayoutAttribute::Right, 8);
    // The title, operator button and field form a chain from left to right with gaps of 8; the
    // field is also pinned to the right margin, so it takes the remaining width.
    pinAttribute(*field, LayoutAttribute::Left, *operatorButton, LayoutAttribute::Right, 8);
    pinAttribute(*field, LayoutAttribute::Right, content.layoutMarginsGuide(), LayoutAttribute::Right);
    pinAttribute(*field, LayoutAttribute::CenterY, content, LayoutAttribute::CenterY);
    cell->setLabel(label);
    cell->m_textField = field;
    return cell;
}

std::shared_ptr<TableViewCell> FilterPopupTextfieldCell::makeCell(std::string label, std::vector<std::string> operatorValues,
    int operatorIndex, std::string text, ResultHandler resultHandler)
{
    auto cell = std::dynamic_pointer_cast<FilterPopupTextfieldCell>(loadFromNib("FilterPopupTextfieldCell"));
    if (!cell)
        return std::make_shared<TableViewCell>();
    cell->label()->setText(std::move(label));
    cell->textField()->setText(std::move(text));
    cell->textField()->setDelegate(cell);
    cell->setOperators(std::move(operatorValues), operatorIndex);
    // Installed last, so no step of the filling above can reach the handler.
    cell->m_resultHandler = std::move(resultHandler);
    return cell;
}

bool FilterPopupTextfieldCell::textFieldShouldReturn(platform::TextField& field)
{
    // Ending editing reports the text, once.
    field.endEditing(true);
    // False tells the field to skip its default handling of Return, as editing has already ended.
    return false;
}

void FilterPopupTextfieldCell::textFieldDidEndEditing(platform::TextField& field)
{
    if (m_resultHandler)
        m_resultHandler(selectedOperatorIndex(), field.text());
}

// Reads the field directly, so text still being edited is included; the same text is reported
// again when editing ends.
void FilterPopupTextfieldCell::reportOperatorChange()
{
    if (m_resultHandler)
        m_resultHandler(selectedOperatorIndex(), textField()->text());
}

// After this, both reporting paths find an empty handler and do nothing.
void FilterPopupTextfieldCell::releaseHandlers()
{
    TableViewCell::releaseHandlers();
    m_resultHandler = nullptr;
}

} // namespace vu
