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

// A settings row that shows a duration on a button; the button opens the time popover, and
// every change there reaches the result handler at once.
class TimeInputCell : public TableViewCell {
public:
    using ResultHandler = std::function<void(double)>;

    static std::shared_ptr<TableViewCell> make(const std::string& title, std::optional<int> minuteInterval, bool includeNever,
        bool includeAlways, ResultHandler, double time);
    static std::shared_ptr<platform::View> instantiateNib();

    platform::Button* timeButton() const { return m_timeButton.lock().get(); }
    double time() const { return m_time; }

    void openPicker(platform::Button& sender);
    void releaseHandlers() override;

private:
    void setTime(double);

    std::weak_ptr<platform::Button> m_timeButton;
    ResultHandler m_resultHandler;
    bool m_includeNever { false };
    bool m_includeAlways { true };
    std::optional<int> m_minuteInterval;
    double m_time { 0 };
};

} // namespace vu
