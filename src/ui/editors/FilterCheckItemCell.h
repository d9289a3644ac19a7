#pragma once

#include "ui/editors/CollectionCell.h"

#include <memory>
#include <string>

namespace platform {
class Button;
}

namespace vu {

// A rule row with a check button before its title and detail. A tap on the button flips the
// mark and reports the new state; setting the mark from outside reports nothing.
class FilterCheckItemCell : public CollectionCell {
public:
    // A plain collection cell when the description yields no such cell.
    static std::shared_ptr<CollectionCell> make(std::string title, std::string detail, bool checked);
    static std::shared_ptr<platform::View> instantiateNib();

    platform::Label* detailLabel() const { return m_detailLabel.lock().get(); }
    platform::Button* checkButton() const { return m_checkButton.lock().get(); }

    void setChecked(bool) override;
    void checkAction();

private:
    std::weak_ptr<platform::Label> m_detailLabel;
    std::weak_ptr<platform::Button> m_checkButton;
};

} // namespace vu
