/*
 * Shows one slider and reports its value through the handler given to make. Loading the view
 * creates the slider, and viewDidLoad then puts the stored starting brightness into it, since
 * there is no slider before that. A drag goes through sliderAction and a key press through
 * brightnessAction, and both end in the same handler. That handler is called without a check, so
 * make needs a callable one.
 */
#include "ui/controls/BrightnessViewController.h"

#include "foundation/locale/LocalizedString.h"
#include "platform/ui/KeyCommand.h"
#include "platform/ui/Slider.h"

#include <algorithm>

namespace vu {

namespace {

constexpr double kWidth = 300;
constexpr double kHeight = 60;

} // namespace

std::shared_ptr<BrightnessViewController> BrightnessViewController::make(ChangedHandler changedHandler, double brightness)
{
    auto controller = std::make_shared<BrightnessViewController>();
    controller->m_brightness = brightness;
    controller->m_changedHandler = std::move(changedHandler);
    return controller;
}

void BrightnessViewController::loadView()
{
    auto root = std::make_shared<platform::View>(platform::Rect { {}, { kWidth, kHeight } });
    auto slider = std::make_shared<platform::Slider>();
    slider->setMinimumValue(0);
    slider->setMaximumValue(1);
    slider->setFrame({ { 16, 14 }, { kWidth - 32, 32 } });
    // The slider keeps this closure and the controller keeps the view that holds the slider, so a
    // strong reference here would form a cycle.
    std::weak_ptr<platform::Responder> weakSelf = weak_from_this();
    slider->addAction(platform::kControlEventValueChanged, [weakSelf](platform::Control&) {
        if (auto self = std::static_pointer_cast<BrightnessViewController>(weakSelf.lock()))
            self->sliderAction();
    });
    root->addSubview(slider);
    m_slider = slider;
    setView(root);
    setPreferredContentSize({ kWidth, kHeight });
}

void BrightnessViewController::viewDidLoad()
{
    KeyCommandViewController::viewDidLoad();
    setPreferredContentSize({ kWidth, preferredContentSize().height });
    slider()->setValue(static_cast<float>(m_brightness));
}

void BrightnessViewController::sliderAction()
{
    m_changedHandler(static_cast<double>(slider()->value()));
}

std::vector<std::shared_ptr<platform::KeyCommand>> BrightnessViewController::keyCommands()
{
    auto commands = KeyCommandViewController::keyCommands();
    auto key = [&](std::string_view input, platform::KeyModifierFlags modifiers, std::string_view titleKey, int step) {
        auto command = makeCommand(input, modifiers, localizedString(titleKey), "brightnessAction:",
            [this](platform::KeyCommand& command) { brightnessAction(command); });
        // The direction travels with the command as 1 or -1, so one action serves all the keys
        // below.
        command->setPropertyList(platform::Value(static_cast<std::int64_t>(step)));
        commands.push_back(std::move(command));
    };
    key("+", 0, "Brighter", 1);
    key("-", 0, "Darker", -1);
    // Plus needs Shift on some keyboard layouts, so both signs are registered with that modifier
    // as well.
    key("+", platform::kKeyModifierShift, "Brighter", 1);
    key("-", platform::kKeyModifierShift, "Darker", -1);
    key(platform::kKeyInputUpArrow, 0, "Brighter", 1);
    key(platform::kKeyInputDownArrow, 0, "Darker", -1);
    key(platform::kKeyInputRightArrow, 0, "Brighter", 1);
    key(platform::kKeyInputLeftArrow, 0, "Darker", -1);
    return commands;
}

void BrightnessViewController::brightnessAction(platform::KeyCommand& command)
{
    auto& step = command.propertyList();
    if (!step.isInteger())
        return;
    auto& control = *slider();
    // At 0.95 a step up gives 1.05, which the clamp cuts to 1; at an end of the range the handler
    // is still called, with the unchanged value.
    float value = control.value() + static_cast<float>(step.integerValue()) * 0.1f;
    value = std::clamp(value, control.minimumValue(), control.maximumValue());
    control.setValue(value);
    m_changedHandler(static_cast<double>(value));
}

} // namespace vu
