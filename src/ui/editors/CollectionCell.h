#pragma once

#include "ui/tables/TableViewCell.h"

#include <functional>
#include <memory>

namespace vu {

// The base of the rows of the collection editors and of the plain rows that open something:
// a check handler and a select handler, both dropped with the other closures.
class CollectionCell : public TableViewCell {
public:
    using CheckHandler = std::function<void(bool checked)>;
    using SelectHandler = std::function<void()>;

    const CheckHandler& checkHandler() const { return m_checkHandler; }
    void setCheckHandler(CheckHandler handler) { m_checkHandler = std::move(handler); }
    const SelectHandler& selectHandler() const { return m_selectHandler; }
    void setSelectHandler(SelectHandler handler) { m_selectHandler = std::move(handler); }
    // Rows with a check mark show the value; the base shows nothing.
    virtual void setChecked(bool) { }

    void releaseHandlers() override;
    // Runs the select handler.
    void select(TableViewController&, bool editing) override;

private:
    CheckHandler m_checkHandler;
    SelectHandler m_selectHandler;
};

} // namespace vu
