/*
 * Joins a view controller to a table that it serves itself: subclasses override the data source
 * and delegate answers, and the defaults here give a table without rows.
 */
#pragma once

#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

namespace platform {

// A screen whose view is a table, answering as the table's data source and delegate.
class TableViewController : public ViewController, public TableViewDataSource, public TableViewDelegate {
public:
    explicit TableViewController(TableViewStyle style = TableViewStyle::Plain)
        : m_style(style)
    {
    }

    TableView& tableView();
    bool clearsSelectionOnViewWillAppear() const { return m_clearsSelectionOnViewWillAppear; }
    void setClearsSelectionOnViewWillAppear(bool clears) { m_clearsSelectionOnViewWillAppear = clears; }

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void setEditing(bool editing, bool animated) override;

    // TableViewDataSource
    int numberOfRows(TableView&, int) override { return 0; }
    // A blank cell without a reuse identifier, so a subclass that overrides only the row count
    // shows empty rows.
    std::shared_ptr<TableViewCell> cellForRow(TableView&, IndexPath) override { return std::make_shared<TableViewCell>(); }

private:
    // Kept from construction because the table is made later, in loadView().
    TableViewStyle m_style;
    bool m_clearsSelectionOnViewWillAppear { true };
    bool m_hasLoadedData { false };
};

} // namespace platform
