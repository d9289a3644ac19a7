#pragma once

#include "platform/ui/ContextMenuConfiguration.h"
#include "platform/ui/ContextualAction.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/TableViewCell.h"

#include <memory>
#include <optional>
#include <string>

namespace platform {

class TableView;

// "Use the table's own measure" for a height answer.
inline constexpr double kTableViewAutomaticDimension = -1;

// The rows of a table. Index paths are the ones the table shows.
class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;
    virtual int numberOfSections(TableView&) { return 1; }
    virtual int numberOfRows(TableView&, int section) = 0;
    virtual std::shared_ptr<TableViewCell> cellForRow(TableView&, IndexPath) = 0;
    virtual std::optional<std::string> titleForHeader(TableView&, int) { return std::nullopt; }
    virtual std::optional<std::string> titleForFooter(TableView&, int) { return std::nullopt; }
    virtual bool canEditRow(TableView&, IndexPath) { return true; }
    virtual bool canMoveRow(TableView&, IndexPath) { return false; }
    virtual void commitEditingStyle(TableView&, TableViewCellEditingStyle, IndexPath) { }
    virtual void moveRow(TableView&, IndexPath, IndexPath) { }
};

// How a table looks and what its rows do when the user acts on them.
class TableViewDelegate {
public:
    virtual ~TableViewDelegate() = default;
    virtual double heightForRow(TableView&, IndexPath) { return kTableViewAutomaticDimension; }
    // A guess at a row's height, so that the table need not ask heightForRow() until the row
    // is about to show; automatic for the table's estimatedRowHeight(), no height for none.
    virtual double estimatedHeightForRow(TableView&, IndexPath) { return kTableViewAutomaticDimension; }
    virtual double heightForHeader(TableView&, int) { return kTableViewAutomaticDimension; }
    virtual double heightForFooter(TableView&, int) { return kTableViewAutomaticDimension; }
    virtual std::shared_ptr<View> viewForHeader(TableView&, int) { return nullptr; }
    virtual std::shared_ptr<View> viewForFooter(TableView&, int) { return nullptr; }
    virtual void willDisplayCell(TableView&, TableViewCell&, IndexPath) { }
    virtual void didEndDisplayingCell(TableView&, TableViewCell&, IndexPath) { }
    virtual bool shouldHighlightRow(TableView&, IndexPath) { return true; }
    // Another row to select instead, or nothing to refuse the selection.
    virtual std::optional<IndexPath> willSelectRow(TableView&, IndexPath indexPath) { return indexPath; }
    virtual void didSelectRow(TableView&, IndexPath) { }
    virtual void didDeselectRow(TableView&, IndexPath) { }
    virtual TableViewCellEditingStyle editingStyleForRow(TableView&, IndexPath) { return TableViewCellEditingStyle::Delete; }
    virtual bool shouldIndentWhileEditingRow(TableView&, IndexPath) { return true; }
    virtual void willBeginEditingRow(TableView&, IndexPath) { }
    virtual void didEndEditingRow(TableView&, std::optional<IndexPath>) { }
    virtual IndexPath targetIndexPathForMove(TableView&, IndexPath, IndexPath proposed) { return proposed; }
    virtual std::shared_ptr<SwipeActionsConfiguration> leadingSwipeActions(TableView&, IndexPath) { return nullptr; }
    virtual std::shared_ptr<SwipeActionsConfiguration> trailingSwipeActions(TableView&, IndexPath) { return nullptr; }
    virtual std::shared_ptr<ContextMenuConfiguration> contextMenuConfiguration(TableView&, IndexPath, Point) { return nullptr; }
};

} // namespace platform
