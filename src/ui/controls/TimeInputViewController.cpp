/*
 * Offers a duration on count-down wheels, with optional segments for the special choices, in a
 * popover sized to what it shows. The settings are stored before presentation; loadView then
 * builds the controls and viewDidLoad fills them from those fields. After that a segment change
 * goes through applyOption and a wheel change through timeChangedAction, and both report to the
 * finished handler. The stored time is only the starting value: later changes go to the handler
 * and are not written back.
 */
#include "ui/controls/TimeInputViewController.h"

#include "foundation/locale/LocalizedString.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/SegmentedControl.h"

namespace vu {

namespace {

constexpr double kTimeInputWidth = 260;
constexpr double kOptionsHeight = 44;
constexpr double kWheelHeight = 220;

using platform::LayoutAttribute;
using platform::LayoutConstraint;
using platform::LayoutRelation;

} // namespace

// Zero and negative times are special choices and need only the segments: -1 and 0 give 260 by 44,
// while 300 gives 260 by 220.
platform::Size TimeInputViewController::sizeFor(double time)
{
    return { kTimeInputWidth, time <= 0 ? kOptionsHeight : kWheelHeight };
}

void TimeInputViewController::present(platform::ViewController& presenter, platform::View& source,
    std::optional<int> minuteInterval, bool includeNever, bool includeAlways, FinishedHandler finishedHandler, double time)
{
    auto controller = std::make_shared<TimeInputViewController>();
    // Without an interval the wheels step by single minutes.
    controller->m_minuteInterval = minuteInterval.value_or(1);
    controller->m_includeNever = includeNever;
    controller->m_includeAlways = includeAlways;
    controller->m_finishedHandler = std::move(finishedHandler);
    // The fields must be set before presenting, since viewDidLoad and defaultPreferredContentSize
    // read them.
    controller->m_time = time;
    presentAsPopover(*controller, source.sharedView(), presenter, {}, true);
}

void TimeInputViewController::loadView()
{
    auto root = std::make_shared<platform::View>();
    auto options = std::make_shared<platform::SegmentedControl>();
    auto picker = std::make_shared<platform::DatePicker>();
    picker->setDatePickerMode(platform::DatePicker::Mode::CountDownTimer);
    // The list names the base pointer type because the two controls have different classes.
    for (auto& view : std::initializer_list<std::shared_ptr<platform::View>> { options, picker }) {
        view->setTranslatesAutoresizingMaskIntoConstraints(false);
        root->addSubview(view);
        for (auto attribute : { LayoutAttribute::Left, LayoutAttribute::Right })
            LayoutConstraint::make(*view, attribute, LayoutRelation::Equal, root.get(), attribute, 1, 0)->setActive(true);
    }
    LayoutConstraint::make(*options, LayoutAttribute::Top, LayoutRelation::Equal, root.get(), LayoutAttribute::Top, 1, 6)->setActive(true);
    LayoutConstraint::make(*picker, LayoutAttribute::Bottom, LayoutRelation::Equal, root.get(), LayoutAttribute::Bottom, 1, 0)->setActive(true);
    // The wheels sit under the option control while it shows, at the top without it.
    m_optionsPickerConstraint = LayoutConstraint::make(*picker, LayoutAttribute::Top, LayoutRelation::Equal, options.get(), LayoutAttribute::Bottom, 1, 6);
    // Both top constraints are made inactive; viewDidLoad activates one of them, depending on
    // whether there are segments.
    m_noOptionsPickerConstraint = LayoutConstraint::make(*picker, LayoutAttribute::Top, LayoutRelation::Equal, root.get(), LayoutAttribute::Top, 1, 0);

    // The controller owns the view tree and so the controls, whose actions would keep the
    // controller alive in a cycle if they held it strongly.
    std::weak_ptr<platform::Responder> weakSelf = weak_from_this();
    options->addAction(platform::kControlEventValueChanged, [weakSelf](platform::Control& sender) {
        if (auto self = std::static_pointer_cast<TimeInputViewController>(weakSelf.lock()))
            self->applyOption(static_cast<platform::SegmentedControl&>(sender));
    });
    picker->addAction(platform::kControlEventValueChanged, [weakSelf](platform::Control&) {
        if (auto self = std::static_pointer_cast<TimeInputViewController>(weakSelf.lock()))
            self->timeChangedAction();
    });
    // These members are weak: the controls live on through the view tree handed to setView.
    m_optionControl = options;
    m_datePicker = picker;
    setView(root);
}

void TimeInputViewController::viewDidLoad()
{
    KeyCommandViewController::viewDidLoad();
    auto& picker = *datePicker();
    picker.setMinuteInterval(m_minuteInterval);
    picker.setCountDownDuration(m_time);
    auto& options = *optionControl();
    // Each segment is inserted at position 0, so the last one inserted comes first. With both
    // choices the order is Never, Always, CustomTime; the custom time is last in every
    // combination, and applyOption relies on that.
    if (m_includeNever || m_includeAlways) {
        m_optionsPickerConstraint->setActive(true);
        m_noOptionsPickerConstraint->setActive(false);
        options.removeAllSegments();
        options.insertSegment(localizedString("CustomTime"), 0);
        if (m_includeAlways)
            options.insertSegment(localizedString("Always"), 0);
        if (m_includeNever)
            options.insertSegment(localizedString("Never"), 0);
    } else {
        m_optionsPickerConstraint->setActive(false);
        m_noOptionsPickerConstraint->setActive(true);
        options.setHidden(true);
    }
    // With three segments -1 selects 0 (Never), 0 selects 1 (Always) and 300 selects 2 (custom).
    // With two segments a time of 0 selects the single special choice, whichever it is.
    int last = options.numberOfSegments() - 1;
    if (m_time < 0)
        options.setSelectedSegmentIndex(0);
    else if (m_time > 0)
        options.setSelectedSegmentIndex(last);
    else
        options.setSelectedSegmentIndex(options.numberOfSegments() >= 3 ? 1 : 0);
    showWheel(m_time);
}

std::optional<platform::Size> TimeInputViewController::defaultPreferredContentSize() const
{
    return sizeFor(m_time);
}

void TimeInputViewController::applyOption(platform::SegmentedControl& control)
{
    // The last segment is tested first and reads the duration still set on the wheels. Index 0
    // means -1 only if Never is offered; with Always and the custom time alone, index 0 gives 0.
    int selected = control.selectedSegmentIndex();
    double result = 0;
    if (selected == control.numberOfSegments() - 1)
        result = datePicker()->countDownDuration();
    else if (selected == 0 && m_includeNever)
        result = -1;
    if (m_finishedHandler)
        m_finishedHandler(result);
    showWheel(result);
}

void TimeInputViewController::showWheel(double time)
{
    setPreferredContentSize(sizeFor(time));
    // The popover shrinks to the option control for "Always" and "Never": the wheel goes with the
    // room, or its edges would show under the control.
    bool hasOptions = m_includeNever || m_includeAlways;
    // Without special choices the wheels are the only control, so they stay visible at any time
    // value.
    datePicker()->setHidden(hasOptions && time <= 0);
}

// Needs no showWheel call: the wheels can be turned only while they are visible, so the size and
// the segment already fit.
void TimeInputViewController::timeChangedAction()
{
    if (m_finishedHandler)
        m_finishedHandler(datePicker()->countDownDuration());
}

} // namespace vu
