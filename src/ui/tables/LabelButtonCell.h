#pragma once

#include "ui/tables/TableViewCell.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform {
class Button;
}

namespace vu {

// A title, an optional second text and a button; the button plays a light tap, then reports.
class LabelButtonCell : public TableViewCell {
public:
    using SelectHandler = std::function<void(platform::Button&)>;

    static std::shared_ptr<TableViewCell> make(std::string title, std::optional<std::string> info, std::string buttonTitle, bool enabled,
        SelectHandler);
    static std::shared_ptr<platform::View> instantiateNib();

    platform::Button* button() const { return m_button.lock().get(); }
    platform::Label* infoLabel() const { return m_infoLabel.lock().get(); }

    void releaseHandlers() override;

private:
    std::weak_ptr<platform::Button> m_button;
    std::weak_ptr<platform::Label> m_infoLabel;
    SelectHandler m_selectHandler;
};

} // namespace vu
