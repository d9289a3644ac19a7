/*
 * Runs a popup menu with several check marks, using the base menu's selection as the one store of
 * marked rows. present() fills the menu before showing it, selectItem() toggles a row in the
 * store, and viewWillDisappear() hands the final list to the handler, so single taps are not
 * reported.
 */
#include "ui/tables/MultiPopupController.h"

#include "platform/ui/ImpactFeedbackGenerator.h"

#include <algorithm>

namespace vu {

std::shared_ptr<MultiPopupController> MultiPopupController::present(std::vector<PopupItem> items, PopoverSource source,
    platform::ViewController& presenter, std::vector<int> selectedIndexes, MultiResultHandler resultHandler)
{
    auto menu = std::make_shared<MultiPopupController>();
    menu->setItems(std::move(items));
    menu->setSelection(std::move(selectedIndexes));
    menu->m_multiResultHandler = std::move(resultHandler);
    presentAsPopover(*menu, std::move(source), presenter, {}, true);
    return menu;
}

const std::vector<int>& MultiPopupController::markedRows() const
{
    // The result is a reference, so a selection that holds no list needs an empty one that
    // outlives the call.
    static const std::vector<int> none;
    auto* rows = std::get_if<std::vector<int>>(&selection());
    return rows ? *rows : none;
}

bool MultiPopupController::isSelected(platform::IndexPath indexPath) const
{
    return std::ranges::find(markedRows(), indexPath.row) != markedRows().end();
}

void MultiPopupController::selectItem(const PopupItem&, platform::IndexPath indexPath)
{
    // Works on a copy and stores it back whole. With {2, 0} marked, a tap on row 2 leaves {0}; a
    // second tap appends it and gives {0, 2}.
    auto rows = markedRows();
    bool wasMarked = std::erase(rows, indexPath.row) > 0;
    if (!wasMarked)
        rows.push_back(indexPath.row);
    setSelection(rows);
    // The row may have no cell at the moment; the stored selection is already updated by then.
    if (auto* cell = tableView().cellForRow(indexPath))
        cell->setAccessoryType(wasMarked ? platform::TableViewCellAccessoryType::None : platform::TableViewCellAccessoryType::Checkmark);
    platform::ImpactFeedbackGenerator(platform::ImpactFeedbackGenerator::Style::Light).impactOccurred();
}

void MultiPopupController::viewWillDisappear(bool animated)
{
    PopupMenuController::viewWillDisappear(animated);
    if (m_multiResultHandler)
        m_multiResultHandler(markedRows());
}

} // namespace vu
