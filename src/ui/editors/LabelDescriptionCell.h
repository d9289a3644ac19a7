#pragma once

#include "ui/editors/CollectionCell.h"
#include "platform/foundation/Value.h"

#include <memory>
#include <string>

namespace vu {

// A row of a title over a description of one or more lines.
class LabelDescriptionCell : public CollectionCell {
public:
    // `numberOfLines` 0 shows as many lines as the description needs. A plain collection cell
    // when the description yields no such cell.
    static std::shared_ptr<CollectionCell> make(std::string title, std::string description, int numberOfLines);
    static std::shared_ptr<platform::View> instantiateNib();
    // The row of a rule whose "filter" is a page pattern ("*://host/path"): the host over the
    // rest, without accessory. A plain collection cell for a record without a text filter.
    static std::shared_ptr<CollectionCell> makeForSitePattern(const platform::Dictionary& record);

    platform::Label* detail() const { return m_detail.lock().get(); }

private:
    std::weak_ptr<platform::Label> m_detail;
};

} // namespace vu
