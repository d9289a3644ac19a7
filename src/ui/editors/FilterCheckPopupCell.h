#pragma once

#include "ui/tables/TableViewCell.h"

#include "platform/foundation/Value.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {
class Button;
class Switch;
}

namespace vu {

// A row of a title, a switch with its own caption and a popup button showing the chosen menu
// entry. A change of either reports (switch state, chosen index).
class FilterCheckPopupCell : public TableViewCell {
public:
    using ResultHandler = std::function<void(bool isOn, int selectedIndex)>;

    // A plain table cell when the description yields no such cell. Each menu entry shows its
    // "title".
    static std::shared_ptr<TableViewCell> make(std::string title, std::vector<platform::Dictionary> menu, int selectedIndex,
        std::string checkTitle, bool isOn, ResultHandler);
    static std::shared_ptr<platform::View> instantiateNib();

    platform::Button* popupButton() const { return m_popupButton.lock().get(); }
    platform::Switch* checkButton() const { return m_checkButton.lock().get(); }
    platform::Label* checkLabel() const { return m_checkLabel.lock().get(); }
    int selectedIndex() const { return m_selectedIndex; }

    virtual void showMenu(platform::Button& sender);
    void switchAction();
    void releaseHandlers() override;

private:
    void showTitle(int index);

    std::weak_ptr<platform::Button> m_popupButton;
    std::weak_ptr<platform::Switch> m_checkButton;
    std::weak_ptr<platform::Label> m_checkLabel;
    ResultHandler m_resultHandler;
    int m_selectedIndex { 0 };
    std::vector<platform::Dictionary> m_menu;
};

} // namespace vu
