#pragma once

#include "ui/editors/CollectionCell.h"

#include <memory>
#include <string>

namespace vu {

// A row of a title and a detail text.
class LabelDetailCell : public CollectionCell {
public:
    // A plain collection cell when the description yields no label-detail cell.
    static std::shared_ptr<CollectionCell> make(std::string title, std::string detail, SelectHandler);
    static std::shared_ptr<platform::View> instantiateNib();

    platform::Label* detail() const { return m_detail.lock().get(); }

private:
    std::weak_ptr<platform::Label> m_detail;
};

} // namespace vu
