#pragma once

#include "ui/tables/FilterOperatorCell.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {
class DatePicker;
}

namespace vu {

// A rule-editor row with an operator popup and a date; dates travel as seconds since
// 1 January 2001 UTC.
class FilterPopupDateCell : public FilterOperatorCell {
public:
    using ResultHandler = std::function<void(int operatorIndex, double date)>;

    static std::shared_ptr<TableViewCell> make(std::string label, std::vector<std::string> operatorValues, int operatorIndex,
        ResultHandler, double date);
    static std::shared_ptr<platform::View> instantiateNib();

    platform::DatePicker* datePicker() const { return m_datePicker.lock().get(); }

    void releaseHandlers() override;

protected:
    virtual void dateAction(platform::DatePicker&);
    void reportOperatorChange() override;

private:
    std::weak_ptr<platform::DatePicker> m_datePicker;
    ResultHandler m_resultHandler;
};

} // namespace vu
