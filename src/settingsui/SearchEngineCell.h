#pragma once

#include "foundation/editors/CollectionCell.h"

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

// A search engine's row in the engine list: a check button for the default engine, the
// engine's icon, its title over its search address, and its keyword at the trailing edge. A
// tap on the button flips the mark and reports the new state to the check handler.
class SearchEngineCell : public CollectionCell {
public:
    // No shortcut text hides the keyword. A plain collection cell when the description yields
    // no such cell.
    static std::shared_ptr<CollectionCell> makeCell(std::string title, std::string detail,
        std::optional<std::string> shortcutText, std::shared_ptr<platform::Image>, bool isSelected);
    static std::shared_ptr<platform::View> instantiateNib();

    platform::Label* detailLabel() const { return m_detailLabel.lock().get(); }
    platform::Label* shortcutLabel() const { return m_shortcutLabel.lock().get(); }
    platform::ImageView* iconView() const { return m_iconView.lock().get(); }
    platform::Button* checkButton() const { return m_checkButton.lock().get(); }

    void setChecked(bool) override;
    void checkAction();

private:
    std::weak_ptr<platform::Label> m_detailLabel;
    std::weak_ptr<platform::Label> m_shortcutLabel;
    std::weak_ptr<platform::ImageView> m_iconView;
    std::weak_ptr<platform::Button> m_checkButton;
};

} // namespace vu
