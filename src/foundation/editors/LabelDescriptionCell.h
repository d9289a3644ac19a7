#pragma once

#include "foundation/editors/CollectionCell.h"

#include <memory>
#include <string>

namespace platform {
class Label;
class View;
}

namespace vu {

// A row of a title and, below it, a description over as many lines as it is given.
class LabelDescriptionCell : public CollectionCell {
public:
    // A plain collection cell when the description yields no label-description cell. A
    // description of 0 lines takes as many as it needs.
    static std::shared_ptr<CollectionCell> make(std::string title, std::string description, int numberOfLines);
    static std::shared_ptr<platform::View> instantiateNib();

    platform::Label* detail() const { return m_detail.lock().get(); }

private:
    std::weak_ptr<platform::Label> m_detail;
};

} // namespace vu
