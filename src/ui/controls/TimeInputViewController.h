#pragma once

#include "ui/controls/KeyCommandViewController.h"
#include "ui/tables/ViewControllerPresentation.h"

#include <functional>
#include <memory>
#include <optional>

namespace platform {
class DatePicker;
class LayoutConstraint;
class SegmentedControl;
}

namespace vu {

// Picks a duration on count-down wheels and, where offered, the special choices "Never"
// (reported as -1) and "Always" (0). Every change is reported at once.
class TimeInputViewController : public KeyCommandViewController, public PopoverContent {
public:
    using FinishedHandler = std::function<void(double)>;

    static void present(platform::ViewController& presenter, platform::View& source, std::optional<int> minuteInterval,
        bool includeNever, bool includeAlways, FinishedHandler, double time);

    platform::DatePicker* datePicker() const { return m_datePicker.lock().get(); }
    platform::SegmentedControl* optionControl() const { return m_optionControl.lock().get(); }
    platform::LayoutConstraint* optionsPickerConstraint() const { return m_optionsPickerConstraint.get(); }
    platform::LayoutConstraint* noOptionsPickerConstraint() const { return m_noOptionsPickerConstraint.get(); }

    // The option control changed: a special value, or the wheels' duration for the custom time.
    void applyOption(platform::SegmentedControl&);
    void timeChangedAction();

    void loadView() override;
    void viewDidLoad() override;
    std::optional<platform::Size> defaultPreferredContentSize() const override;

private:
    static platform::Size sizeFor(double time);
    // Sizes the popover for a duration and shows the wheel only where it has room.
    void showWheel(double time);

    std::weak_ptr<platform::DatePicker> m_datePicker;
    std::weak_ptr<platform::SegmentedControl> m_optionControl;
    std::shared_ptr<platform::LayoutConstraint> m_optionsPickerConstraint;
    std::shared_ptr<platform::LayoutConstraint> m_noOptionsPickerConstraint;
    double m_time { 0 };
    FinishedHandler m_finishedHandler;
    bool m_includeNever { false };
    bool m_includeAlways { false };
    int m_minuteInterval { 1 };
};

} // namespace vu
