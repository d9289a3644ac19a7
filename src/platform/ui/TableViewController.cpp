/*
 * Makes the table, installs the controller as its data source and delegate, loads it once and
 * passes the editing state on.
 */
#include "platform/ui/TableViewController.h"

namespace platform {

TableView& TableViewController::tableView()
{
    // The cast holds only while the view is a TableView, as loadView() makes it.
    return static_cast<TableView&>(view());
}

void TableViewController::loadView()
{
    auto table = std::make_shared<TableView>(m_style);
    table->setDataSource(this);
    table->setDelegate(this);
    setView(std::move(table));
}

void TableViewController::viewWillAppear(bool animated)
{
    ViewController::viewWillAppear(animated);
    // Rows load here on the first appearance only; later data changes need their own update.
    if (!m_hasLoadedData) {
        m_hasLoadedData = true;
        tableView().reloadData();
    }
    if (m_clearsSelectionOnViewWillAppear) {
        for (auto indexPath : tableView().indexPathsForSelectedRows())
            tableView().deselectRow(indexPath, animated);
    }
}

void TableViewController::setEditing(bool editing, bool animated)
{
    ViewController::setEditing(editing, animated);
    tableView().setEditing(editing, animated);
}

} // namespace platform
