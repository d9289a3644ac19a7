/*
 * Builds a list row that pairs an editable text with one choice out of a list and reports both
 * together. The row is laid out in code, then filled by make(). Selecting the row opens a popup
 * menu whose answer updates the index and the label, while the text field reaches the row as its
 * delegate. Both paths end in report(), so the handler gets the current index and text each time,
 * whichever of them changed.
 */
#include "ui/editors/TextFieldPopupCell.h"

#include "ui/menus/PopupMenuController.h"
#include "ui/shell/ResponderLookup.h"
#include "platform/ui/Label.h"
#include "ui/controls/TextField.h"
#include "ui/tables/CellNibs.h"
#include "ui/tables/CellViews.h"

namespace vu {

namespace {

// Registered during static initialization; the name must be the one make() loads, or make() gets
// no such cell.
[[maybe_unused]] const bool textFieldPopupCellRegistered = registerCellNib<TextFieldPopupCell>("TextFieldPopupCell");

using platform::LayoutAttribute;

} // namespace

std::shared_ptr<platform::View> TextFieldPopupCell::instantiateNib()
{
    auto cell = std::make_shared<TextFieldPopupCell>();
    auto& content = cell->contentView();
    auto field = addConstrainedSubview(content, std::make_shared<platform::TextField>());
    auto detail = addConstrainedSubview(content, std::make_shared<platform::Label>());
    detail->setTextColor(platform::Color::secondaryLabel());
    // The pattern is the row's title: it stands in the title column of the rows around it.
    pinToTitleColumn(*field, content);
    pinAttribute(*field, LayoutAttribute::CenterY, content, LayoutAttribute::CenterY);
    pinAttribute(*detail, LayoutAttribute::Left, *field, LayoutAttribute::Right, 8);
    pinAttribute(*detail, LayoutAttribute::Right, content.layoutMarginsGuide(), LayoutAttribute::Right);
    pinAttribute(*detail, LayoutAttribute::CenterY, content, LayoutAttribute::CenterY);
    // The field is as wide as its pattern and the choice takes the room after it, its text at the
    // row's trailing edge as the other rows' values stand. When both do not fit, the pattern
    // stays whole (its end tells "application/*torrent" from "application/*bzip") and the
    // choice's text is shortened.
    detail->setTextAlignment(platform::TextAlignment::Right);
    field->setClearButtonMode(platform::TextField::ViewMode::WhileEditing);
    // The cell refers to both views only weakly; they live on as subviews of the content view.
    cell->m_textField = field;
    cell->m_detailLabel = detail;
    return cell;
}

std::shared_ptr<CollectionCell> TextFieldPopupCell::make(std::string text, std::optional<platform::KeyboardType> keyboardType,
    int keyboardAttachment, std::vector<std::optional<std::string>> values, int selectedIndex, ResultHandler resultHandler)
{
    auto cell = std::dynamic_pointer_cast<TextFieldPopupCell>(loadFromNib("TextFieldPopupCell"));
    if (!cell)
        return std::make_shared<CollectionCell>();
    auto& field = *cell->textField();
    field.setText(std::move(text));
    // As the field's delegate the cell learns of the Return key and the end of editing.
    field.setDelegate(cell);
    cell->m_values = std::move(values);
    cell->m_selectedIndex = selectedIndex;
    // Reads the values and the index, so both must be set before.
    cell->updateDetailLabel();
    cell->m_resultHandler = std::move(resultHandler);
    field.traits().keyboardType = keyboardType.value_or(platform::KeyboardType::Default);
    cell->showPopupIndicator();
    if (keyboardAttachment >= 0 && keyboardAttachment <= 7)
        installAccessoryBar(field, keyboardAttachment);
    return cell;
}

void TextFieldPopupCell::updateDetailLabel()
{
    // An index outside the values leaves the label without text: with three values, -1 and 3 both
    // do.
    bool valid = m_selectedIndex >= 0 && m_selectedIndex < static_cast<int>(m_values.size());
    detailLabel()->setText(valid ? m_values[m_selectedIndex] : std::nullopt);
}

void TextFieldPopupCell::select(TableViewController&, bool)
{
    std::vector<PopupItem> items;
    // One item per value in the same order, so the row the menu reports is an index into the
    // values.
    for (auto& value : m_values)
        items.push_back(PopupItem { .title = value });
    auto* presenter = firstViewController(*this);
    if (!presenter)
        return;
    // The menu may outlast the row; a choice made after the row has gone is ignored.
    std::weak_ptr<platform::Responder> weakThis = weak_from_this();
    PopupMenuController::present(std::move(items), std::nullopt, std::nullopt, std::nullopt, sharedView(), std::nullopt,
        *presenter, m_selectedIndex, [weakThis](int row, std::optional<int>) {
            if (auto cell = std::static_pointer_cast<TextFieldPopupCell>(weakThis.lock()))
                cell->chose(row);
        });
}

void TextFieldPopupCell::chose(int index)
{
    // The menu's answer comes later, so the index is checked against the values held by then. A
    // repeated choice of the same entry is reported too.
    if (index < 0 || index >= static_cast<int>(m_values.size()))
        return;
    m_selectedIndex = index;
    updateDetailLabel();
    report();
}

void TextFieldPopupCell::report()
{
    // The handler is null once releaseHandlers() has run.
    if (m_resultHandler)
        m_resultHandler(m_selectedIndex, textField()->text());
}

void TextFieldPopupCell::releaseHandlers()
{
    CollectionCell::releaseHandlers();
    m_resultHandler = nullptr;
}

bool TextFieldPopupCell::textFieldShouldReturn(platform::TextField& field)
{
    // Giving up the focus ends the editing, which leads to textFieldDidEndEditing and the report
    // there.
    return field.resignFirstResponder();
}

void TextFieldPopupCell::textFieldDidEndEditing(platform::TextField&)
{
    report();
}

} // namespace vu
