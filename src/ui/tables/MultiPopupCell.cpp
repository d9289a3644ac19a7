/*
 * Builds a table row that shows how many of its values are chosen and opens a check-mark popup to
 * change them. make() loads the cell by its registered nib name and fills it; select() hands the
 * popup the current indexes. The popup's report replaces those indexes, refreshes the count and
 * then goes on to the result handler.
 */
#include "ui/tables/MultiPopupCell.h"

#include "ui/shell/ResponderLookup.h"
#include "foundation/locale/LocalizedString.h"
#include "platform/ui/Label.h"
#include "ui/tables/CellNibs.h"
#include "ui/tables/CellViews.h"
#include "ui/tables/MultiPopupController.h"

namespace vu {

namespace {

[[maybe_unused]] const bool multiPopupCellRegistered = registerCellNib<MultiPopupCell>("MultiPopupCell");

} // namespace

std::shared_ptr<platform::View> MultiPopupCell::instantiateNib()
{
    auto cell = std::make_shared<MultiPopupCell>();
    auto [title, detail] = addTitleAndDetail(*cell);
    pinAttribute(*title, platform::LayoutAttribute::Left, cell->contentView().layoutMarginsGuide(), platform::LayoutAttribute::Left);
    cell->m_detailLabel = detail;
    return cell;
}

std::shared_ptr<TableViewCell> MultiPopupCell::make(
    std::string title, std::vector<std::string> values, std::vector<int> selectedIndexes, ResultHandler resultHandler)
{
    // The cast gives null when the name yields no cell of this type; the caller then gets a plain
    // row instead of null.
    auto cell = std::dynamic_pointer_cast<MultiPopupCell>(loadFromNib("MultiPopupCell"));
    if (!cell)
        return std::make_shared<TableViewCell>();
    cell->label()->setText(std::move(title));
    cell->m_values = std::move(values);
    cell->m_selectedIndexes = std::move(selectedIndexes);
    cell->updateDetail();
    cell->m_resultHandler = std::move(resultHandler);
    cell->showPopupIndicator();
    return cell;
}

void MultiPopupCell::updateDetail()
{
    // Indexes {4, 0, 2} show as "(3)"; an empty choice shows the localized "Off".
    detailLabel()->setText(m_selectedIndexes.empty() ? localizedString("Off") : "(" + std::to_string(m_selectedIndexes.size()) + ")");
}

void MultiPopupCell::select(TableViewController&, bool)
{
    auto* presenter = firstViewController(*this);
    if (!presenter)
        return;
    // The popup's callback holds the cell weakly: it does not keep the row alive, and a report
    // that comes after the row is gone is dropped.
    std::weak_ptr<platform::Responder> weakThis = weak_from_this();
    MultiPopupController::present(popupItems(m_values), sharedView(), *presenter, m_selectedIndexes, [weakThis](const std::vector<int>& rows) {
        auto cell = std::static_pointer_cast<MultiPopupCell>(weakThis.lock());
        if (!cell)
            return;
        // Stored before the handler runs, so a handler that reads selectedIndexes() gets the new
        // choice.
        cell->m_selectedIndexes = rows;
        cell->updateDetail();
        if (cell->m_resultHandler)
            cell->m_resultHandler(rows);
    });
}

void MultiPopupCell::releaseHandlers()
{
    TableViewCell::releaseHandlers();
    m_resultHandler = nullptr;
}

} // namespace vu
