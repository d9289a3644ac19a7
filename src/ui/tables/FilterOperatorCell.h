#pragma once

#include "ui/menus/PopupItem.h"
#include "ui/tables/TableViewCell.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {
class Button;
}

namespace vu {

// What the rule-editor rows with an operator share: the operator popup button, the operator
// titles the screen passes in and the index of the chosen one. A pick in the popup stores the
// index, shows its title and reports it with the row's other value.
class FilterOperatorCell : public TableViewCell {
public:
    platform::Button* operatorButton() const { return m_operatorButton.lock().get(); }
    const std::vector<std::string>& operatorValues() const { return m_operatorValues; }
    int selectedOperatorIndex() const { return m_selectedOperatorIndex; }

protected:
    // The operator button of a cell's interface description, at the trailing margin.
    static std::shared_ptr<platform::Button> addOperatorButton(FilterOperatorCell&);
    // A button that opens a popup: its chevron shows after its title.
    static std::shared_ptr<platform::Button> makePopupButton();

    void setOperators(std::vector<std::string> values, int selectedIndex);
    // The title at the chosen index; no title when the index lies outside the list.
    void updateOperatorTitle();
    void operatorAction(platform::Button&);
    // Reports the chosen operator index with the row's other value.
    virtual void reportOperatorChange() = 0;

    // Opens the popup menu of the items at the button with `selection` marked; a pick runs
    // `picked` with the row while the cell lives.
    void presentPopup(platform::Button& sender, std::vector<PopupItem>, int selection,
        std::function<void(FilterOperatorCell&, int row)> picked);

private:
    std::weak_ptr<platform::Button> m_operatorButton;
    std::vector<std::string> m_operatorValues;
    int m_selectedOperatorIndex { 0 };
};

} // namespace vu
