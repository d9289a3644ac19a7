#pragma once

#include "ui/tables/TableViewCell.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class Slider;
}

namespace vu {

// A title and a slider over an integer range; reports the value, truncated, on every move.
class SliderCell : public TableViewCell {
public:
    using ResultHandler = std::function<void(int value)>;

    // `range` gives the minimum (first) and maximum (last); `icons` names the images at the
    // minimum (first) and maximum (last) end, shown only when both exist.
    static std::shared_ptr<TableViewCell> make(std::string title, int value, std::optional<std::vector<int>> range,
        std::optional<std::vector<std::string>> icons, ResultHandler);
    static std::shared_ptr<platform::View> instantiateNib();

    platform::Slider* slider() const { return m_slider.lock().get(); }
    platform::Label* detailLabel() const { return m_detailLabel.lock().get(); }

    void releaseHandlers() override;

private:
    std::weak_ptr<platform::Label> m_detailLabel;
    std::weak_ptr<platform::Slider> m_slider;
    ResultHandler m_resultHandler;
};

} // namespace vu
