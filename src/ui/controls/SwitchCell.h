#pragma once

#include "ui/tables/TableViewCell.h"

#include <functional>
#include <memory>
#include <string>

namespace platform {
class Switch;
}

namespace vu {

// A caption with an on/off switch; reports every new state.
class SwitchCell : public TableViewCell {
public:
    using ResultHandler = std::function<void(bool)>;

    static std::shared_ptr<TableViewCell> make(const std::string& text, bool state, ResultHandler);
    static std::shared_ptr<platform::View> instantiateNib();

    platform::Switch* switchButton() const { return m_switchButton.lock().get(); }
    void switchAction();

    void releaseHandlers() override;
    // The keyboard flips the switch.
    void keyboardSelect(TableViewController&, bool editing) override;

private:
    std::weak_ptr<platform::Switch> m_switchButton;
    ResultHandler m_resultHandler;
};

} // namespace vu
