/*
 * Declares a filter row that keeps a day count beside the operator choice inherited from its base,
 * with one callback type that takes both values.
 */
#pragma once

#include "ui/tables/FilterOperatorCell.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vu {

// A rule-editor row with an operator popup and a number of days chosen on the keypad.
class FilterPopupDaysCell : public FilterOperatorCell {
public:
    using ResultHandler = std::function<void(int operatorIndex, int days)>;

    static std::shared_ptr<TableViewCell> make(std::string label, std::vector<std::string> operatorValues, int operatorIndex, int days,
        ResultHandler);
    static std::shared_ptr<platform::View> instantiateNib();

    platform::Button* daysButton() const { return m_daysButton.lock().get(); }
    int days() const { return m_days; }

    void releaseHandlers() override;

protected:
    virtual void daysAction(platform::Button&);
    void reportOperatorChange() override;

private:
    void updateDaysTitle();

    // Held weakly, so this member does not keep the button alive; daysButton() gives nullptr once
    // the button is gone.
    std::weak_ptr<platform::Button> m_daysButton;
    ResultHandler m_resultHandler;
    int m_days { 0 };
};

} // namespace vu
