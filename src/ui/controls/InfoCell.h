#pragma once

#include "ui/tables/TableViewCell.h"

namespace vu {

// A row that only shows a text; the settings screens load it by its class name and set the
// label's text.
class InfoCell : public TableViewCell {
public:
    static std::shared_ptr<platform::View> instantiateNib();
};

} // namespace vu
