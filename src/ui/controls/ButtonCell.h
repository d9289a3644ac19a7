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

// A row that is one button, with an optional symbol image; every tap plays a light haptic
// impact, then runs the tap handler. Selecting the row itself does nothing.
class ButtonCell : public TableViewCell {
public:
    using TapHandler = std::function<void(platform::Button&)>;

    static std::shared_ptr<TableViewCell> make(const std::string& title, const std::optional<std::string>& imageName, TapHandler);
    static std::shared_ptr<platform::View> instantiateNib();

    platform::Button* button() const { return m_button.lock().get(); }
    void tapAction(platform::Button& sender);

    void releaseHandlers() override;

private:
    std::weak_ptr<platform::Button> m_button;
    TapHandler m_tapHandler;
};

} // namespace vu
