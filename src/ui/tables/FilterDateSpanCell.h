#pragma once

#include "ui/tables/TableViewCell.h"

#include <functional>
#include <memory>
#include <string>

namespace platform {
class DatePicker;
}

namespace vu {

// A rule-editor row with a "from" and a "to" date, or two times of day; reports both as
// seconds since 1 January 2001 UTC after every change.
class FilterDateSpanCell : public TableViewCell {
public:
    using ResultHandler = std::function<void(double from, double to)>;

    static std::shared_ptr<TableViewCell> make(std::string label, bool timeOnly, ResultHandler, double from, double to);
    static std::shared_ptr<platform::View> instantiateNib();

    platform::DatePicker* fromDatePicker() const { return m_fromDatePicker.lock().get(); }
    platform::DatePicker* toDatePicker() const { return m_toDatePicker.lock().get(); }

    void releaseHandlers() override;

protected:
    virtual void dateAction(platform::DatePicker&);

private:
    std::weak_ptr<platform::DatePicker> m_fromDatePicker;
    std::weak_ptr<platform::DatePicker> m_toDatePicker;
    ResultHandler m_resultHandler;
};

} // namespace vu
