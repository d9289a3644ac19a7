/*
 * Shows a title with a button that opens a popup menu of the stored values and passes the chosen
 * row to the result handler. instantiateNib wires the button to deleteAction, and make supplies
 * the texts, values and handler. The menu's entries are built anew from m_values at each tap. The
 * cell deletes nothing itself; that is up to the handler.
 */
#include "ui/tables/DeletePopupCell.h"

#include "ui/menus/PopupMenuController.h"
#include "ui/shell/ResponderLookup.h"
#include "foundation/locale/LocalizedString.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "ui/tables/CellNibs.h"
#include "ui/tables/CellViews.h"

namespace vu {

namespace {

using platform::LayoutAttribute;

[[maybe_unused]] const bool deletePopupCellRegistered = registerCellNib<DeletePopupCell>("DeletePopupCell");

} // namespace

std::shared_ptr<platform::View> DeletePopupCell::instantiateNib()
{
    auto cell = std::make_shared<DeletePopupCell>();
    auto& content = cell->contentView();
    auto title = addConstrainedSubview(content, std::make_shared<platform::Label>());
    auto button = addConstrainedSubview(content, std::make_shared<platform::Button>());
    pinToTitleColumn(*title, content);
    pinAttribute(*title, LayoutAttribute::CenterY, content, LayoutAttribute::CenterY);
    pinAttribute(*button, LayoutAttribute::Right, content.layoutMarginsGuide(), LayoutAttribute::Right);
    pinAttribute(*button, LayoutAttribute::CenterY, content, LayoutAttribute::CenterY);
    std::weak_ptr<platform::Responder> weakCell = cell;
    button->addAction(platform::kControlEventTouchUpInside, [weakCell](platform::Control& sender) {
        if (auto cell = std::static_pointer_cast<DeletePopupCell>(weakCell.lock()))
            cell->deleteAction(static_cast<platform::Button&>(sender));
    });
    cell->setLabel(title);
    cell->m_deleteButton = button;
    return cell;
}

// If the registered cell cannot be loaded, the caller gets an empty plain cell, and the values and
// handler are dropped.
std::shared_ptr<TableViewCell> DeletePopupCell::make(std::string title, std::vector<std::optional<std::string>> values, ResultHandler resultHandler)
{
    auto cell = std::dynamic_pointer_cast<DeletePopupCell>(loadFromNib("DeletePopupCell"));
    if (!cell)
        return std::make_shared<TableViewCell>();
    cell->label()->setText(std::move(title));
    cell->m_values = std::move(values);
    cell->deleteButton()->setTitle(localizedString("Delete"));
    cell->deleteButton()->setCornerRadius(8);
    cell->m_resultHandler = std::move(resultHandler);
    return cell;
}

// Each value becomes one item in the same order, so the menu's row number is also the index into
// the values given to make. A value without text still takes its place: with "A", none, "B",
// choosing "B" reports 2.
void DeletePopupCell::deleteAction(platform::Button& sender)
{
    std::vector<PopupItem> items;
    for (auto& value : m_values)
        items.push_back(PopupItem { .title = value });
    // The menu needs a view controller to present it; a cell outside any controller's view has
    // none, and the tap is ignored.
    auto* presenter = firstViewController(*this);
    if (!presenter)
        return;
    // The menu may outlive the row, so its callback checks that both the cell and its handler are
    // still there.
    std::weak_ptr<platform::Responder> weakThis = weak_from_this();
    PopupMenuController::present(std::move(items), std::nullopt, std::nullopt, std::nullopt, sender.sharedView(), std::nullopt, *presenter, -1,
        [weakThis](int row, std::optional<int>) {
            auto cell = std::static_pointer_cast<DeletePopupCell>(weakThis.lock());
            if (cell && cell->m_resultHandler)
                cell->m_resultHandler(row);
        });
}

// A menu still open after this can report a choice, but the callback then finds no handler.
void DeletePopupCell::releaseHandlers()
{
    TableViewCell::releaseHandlers();
    m_resultHandler = nullptr;
}

} // namespace vu
