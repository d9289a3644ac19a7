#pragma once

#include "ui/tables/TableViewCell.h"

namespace vu {

// A thin grey row between groups of rows in menus and lists: 1 point high outside editing,
// never selectable.
class SeparatorCell : public TableViewCell {
public:
    static std::shared_ptr<SeparatorCell> make();

    bool isSeparator() const override { return true; }
};

} // namespace vu
