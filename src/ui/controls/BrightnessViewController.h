#pragma once

#include "ui/controls/KeyCommandViewController.h"

#include <functional>
#include <memory>

namespace platform {
class Slider;
}

namespace vu {

// The brightness popover of a browser window: a slider from 0 to 1 whose every change is
// reported at once; "+", "-" and the arrow keys step it by 0.1.
class BrightnessViewController : public KeyCommandViewController {
public:
    using ChangedHandler = std::function<void(double)>;

    static std::shared_ptr<BrightnessViewController> make(ChangedHandler, double brightness);

    platform::Slider* slider() const { return m_slider.lock().get(); }

    void sliderAction();
    // Steps the slider by the command's number × 0.1, within its range, and reports it.
    void brightnessAction(platform::KeyCommand&);

    void loadView() override;
    void viewDidLoad() override;
    std::vector<std::shared_ptr<platform::KeyCommand>> keyCommands() override;

private:
    std::weak_ptr<platform::Slider> m_slider;
    double m_brightness { 1.0 };
    ChangedHandler m_changedHandler;
};

} // namespace vu
