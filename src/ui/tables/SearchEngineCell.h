#pragma once

#include "ui/editors/CollectionCell.h"

#include <memory>
#include <optional>
#include <string>

namespace platform {
class Button;
class Image;
class ImageView;
class Label;
}

namespace vu {

// The row of an item with an icon, a title over a detail line, an optional keyword at the
// trailing edge and a check button: the default engine of the search engine list (a single
// choice), or whether a module or user script is on (a toggle). A tap on the button reports the
// new state to the check handler.
class SearchEngineCell : public CollectionCell {
public:
    // No shortcut text leaves the keyword empty. A plain collection cell when the description
    // yields no such cell.
    static std::shared_ptr<CollectionCell> makeCell(std::string title, std::string detail,
        std::optional<std::string> shortcutText, std::shared_ptr<platform::Image>, bool isToggle, bool isSelected);
    static std::shared_ptr<platform::View> instantiateNib();

    platform::Label* detailLabel() const { return m_detailLabel.lock().get(); }
    platform::Label* shortcutLabel() const { return m_shortcutLabel.lock().get(); }
    platform::ImageView* iconView() const { return m_iconView.lock().get(); }
    platform::Button* checkButton() const { return m_checkButton.lock().get(); }
    bool isToggle() const { return m_isToggle; }

    void setChecked(bool) override;
    // A toggle flips; a single choice stays chosen when tapped again, and reports it again.
    void checkAction();

private:
    std::weak_ptr<platform::Label> m_detailLabel;
    std::weak_ptr<platform::Label> m_shortcutLabel;
    std::weak_ptr<platform::ImageView> m_iconView;
    std::weak_ptr<platform::Button> m_checkButton;
    bool m_isToggle { false };
};

} // namespace vu
