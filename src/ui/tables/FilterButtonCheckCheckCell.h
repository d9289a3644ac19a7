#pragma once

#include "ui/tables/FilterCheckCheckCell.h"

#include <functional>
#include <memory>
#include <string>

namespace platform {
class Button;
}

namespace vu {

// The two captioned switches with a captioned Select button before them; the button is
// handed to its own handler, which opens what it selects.
class FilterButtonCheckCheckCell : public FilterCheckCheckCell {
public:
    using SelectHandler = std::function<void(platform::Button&)>;

    static std::shared_ptr<TableViewCell> make(std::string label, std::string buttonCaption, std::string firstCaption, bool firstOn,
        std::string secondCaption, bool secondOn, SelectHandler, ResultHandler);
    static std::shared_ptr<platform::View> instantiateNib();

    platform::Button* selectButton() const { return m_selectButton.lock().get(); }
    platform::Label* selectLabel() const { return m_selectLabel.lock().get(); }

    void releaseHandlers() override;

private:
    void selectAction(platform::Button&);

    std::weak_ptr<platform::Button> m_selectButton;
    std::weak_ptr<platform::Label> m_selectLabel;
    SelectHandler m_selectHandler;
};

} // namespace vu
