/*
 * Builds and runs a popover row of minus, value, plus and reset. Button taps, the preset menu and
 * the key commands all end in setValue, which clamps the size, stores it, redraws the label and
 * then calls the changed handler. The starting value is stored before any view exists; loadView
 * then builds the views around a placeholder text, and viewDidLoad measures them, clears that text
 * and draws the real value. The view tree owns the buttons and the label, which are held here only
 * weakly.
 */
#include "ui/controls/FontSizeViewController.h"

#include "ui/menus/PopupMenuController.h"
#include "foundation/locale/LocalizedString.h"
#include "platform/ui/Button.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ImpactFeedbackGenerator.h"
#include "platform/ui/KeyCommand.h"
#include "platform/ui/Label.h"
#include "platform/ui/StackView.h"

#include <algorithm>

namespace vu {

namespace {

void lightImpact()
{
    platform::ImpactFeedbackGenerator(platform::ImpactFeedbackGenerator::Style::Light).impactOccurred();
}

std::string percentText(int value)
{
    return std::to_string(value) + " %";
}

} // namespace

int FontSizeViewController::largerSize(int value)
{
    // The step grows with the size: 175 goes to 180, 180 to 190, 200 to 225 and 300 to 350. At 600
    // the cap gives 600 again.
    int step = value < 180 ? 5 : value < 200 ? 10 : value < 300 ? 25 : 50;
    return std::min(value + step, kMaximum);
}

int FontSizeViewController::smallerSize(int value)
{
    // The bounds lie one above those of largerSize, so that a step down from a bound undoes the
    // step that reached it: 180 goes back to 175 and 200 to 190, not to 170 and 175.
    int step = value < 181 ? 5 : value < 201 ? 10 : value < 301 ? 25 : 50;
    // Landing on the minimum or below it gives the minimum, so 22 goes to 20.
    return value - step <= kMinimum ? kMinimum : value - step;
}

std::shared_ptr<FontSizeViewController> FontSizeViewController::make(int value, ChangedHandler changedHandler)
{
    auto controller = std::make_shared<FontSizeViewController>();
    // Stored directly and not through setValue, so the handler hears nothing of the starting
    // value. A value outside the range is clamped once viewDidLoad passes it to setValue.
    controller->m_value = value;
    controller->m_changedHandler = std::move(changedHandler);
    return controller;
}

void FontSizeViewController::loadView()
{
    std::weak_ptr<platform::Responder> weakSelf = weak_from_this();
    // Wraps a member function as a tap handler. The button lives in the view that the controller
    // owns, so a strong reference back would keep both alive for good; with the weak one, a tap
    // after the controller is gone does nothing.
    auto onTap = [weakSelf](void (FontSizeViewController::*action)()) {
        return [weakSelf, action](platform::Control&) {
            if (auto self = std::static_pointer_cast<FontSizeViewController>(weakSelf.lock()))
                ((*self).*action)();
        };
    };
    auto minus = std::make_shared<platform::Button>();
    minus->setTitle(std::string("−"));
    minus->addAction(platform::kControlEventTouchUpInside, onTap(&FontSizeViewController::minusAction));
    auto label = std::make_shared<platform::Label>();
    // A value as wide as most, until the first drawing: the popover is measured with it, so the
    // value has its room beside the buttons.
    label->setText(std::string("100 %"));
    label->setTextAlignment(platform::TextAlignment::Center);
    // The label must take touches for the tap recognizer that viewDidLoad adds to open the preset
    // menu.
    label->setUserInteractionEnabled(true);
    auto plus = std::make_shared<platform::Button>();
    plus->setTitle(std::string("+"));
    plus->addAction(platform::kControlEventTouchUpInside, onTap(&FontSizeViewController::plusAction));
    auto reset = std::make_shared<platform::Button>();
    reset->setTitle(std::string("100 %"));
    reset->addAction(platform::kControlEventTouchUpInside, onTap(&FontSizeViewController::resetAction));
    auto row = std::make_shared<platform::StackView>(std::vector<std::shared_ptr<platform::View>> { minus, label, plus, reset });
    row->setAxis(platform::LayoutAxis::Horizontal);
    row->setSpacing(8);
    row->setTranslatesAutoresizingMaskIntoConstraints(false);
    auto root = std::make_shared<platform::View>();
    root->addSubview(row);
    // Pins the row 8 points inside each edge. The right and bottom insets are negative because the
    // constant is added to the root's edge, and inward is backward there.
    for (auto [attribute, inset] : { std::pair { platform::LayoutAttribute::Top, 8.0 }, { platform::LayoutAttribute::Left, 8.0 },
             { platform::LayoutAttribute::Bottom, -8.0 }, { platform::LayoutAttribute::Right, -8.0 } }) {
        platform::LayoutConstraint::make(*row, attribute, platform::LayoutRelation::Equal, root.get(), attribute, 1, inset)->setActive(true);
    }
    m_minusButton = minus;
    m_plusButton = plus;
    m_resetButton = reset;
    m_label = label;
    setView(root);
}

void FontSizeViewController::viewDidLoad()
{
    KeyCommandViewController::viewDidLoad();
    // Must come before the label is cleared below, since the placeholder text gives the value its
    // share of the width.
    auto fitted = view().systemLayoutSizeFitting({}, platform::kLayoutPriorityDefaultHigh, platform::kLayoutPriorityDefaultHigh);
    setPreferredContentSize({ fitted.width * 1.25, fitted.height * 0.85 });
    for (auto [button, key] : { std::pair { minusButton(), "DecreaseFontSize" }, { plusButton(), "IncreaseFontSize" },
             { resetButton(), "ResetFontSize" } }) {
        button->setCornerRadius(7);
        button->setAccessibilityLabel(localizedString(key));
    }
    // An empty label tells setValue that nothing is drawn yet. Without this the placeholder would
    // count as a drawn value, and the call at the end, which passes the value already stored,
    // would return early and leave "100 %" standing for any size.
    label()->setText(std::string());
    std::weak_ptr<platform::Responder> weakSelf = weak_from_this();
    label()->addGestureRecognizer(std::make_shared<platform::GestureRecognizer>(platform::GestureRecognizer::Kind::Tap, [weakSelf](platform::GestureRecognizer&) {
        if (auto self = std::static_pointer_cast<FontSizeViewController>(weakSelf.lock()))
            self->showValuesMenu();
    }));
    // Draws the starting value without calling the handler, because the value passed equals the
    // stored one.
    setValue(m_value);
}

void FontSizeViewController::setValue(int newValue)
{
    // False before the view is loaded, when there is no label, and during the first drawing, when
    // its text is empty.
    bool shown = label() && label()->text() && !label()->text()->empty();
    if (newValue == m_value && shown)
        return;
    // Taken before the assignment below, which would otherwise make the two values equal.
    bool changed = newValue != m_value;
    m_value = std::clamp(newValue, kMinimum, kMaximum);
    // Without a loaded view the value is only stored: there are no buttons to update, and the
    // handler is not called.
    if (!isViewLoaded())
        return;
    minusButton()->setEnabled(true);
    plusButton()->setEnabled(m_value < kMaximum);
    label()->setText(percentText(m_value));
    if (changed && m_changedHandler)
        m_changedHandler(m_value);
}

void FontSizeViewController::minusAction()
{
    lightImpact();
    setValue(smallerSize(m_value));
}

void FontSizeViewController::plusAction()
{
    lightImpact();
    setValue(largerSize(m_value));
}

void FontSizeViewController::resetAction()
{
    lightImpact();
    setValue(100);
}

void FontSizeViewController::showValuesMenu()
{
    std::vector<PopupItem> items;
    // The items follow the order of m_values, so the row the menu reports is also the index of the
    // size.
    for (int size : m_values)
        items.push_back(PopupItem::titled(percentText(size)));
    std::weak_ptr<platform::Responder> weakSelf = weak_from_this();
    PopupMenuController::present(std::move(items), std::nullopt, std::nullopt, std::nullopt, label()->sharedView(),
        std::nullopt, *this, -1, [weakSelf](int row, std::optional<int>) {
            auto self = std::static_pointer_cast<FontSizeViewController>(weakSelf.lock());
            // A row outside the list, such as a negative one, changes nothing. Any other row
            // passes its size on: row 3 sets 90.
            if (self && row >= 0 && row < static_cast<int>(self->m_values.size()))
                self->setValue(self->m_values[static_cast<std::size_t>(row)]);
        });
}

std::vector<std::shared_ptr<platform::KeyCommand>> FontSizeViewController::keyCommands()
{
    auto commands = KeyCommandViewController::keyCommands();
    // All the commands share one handler; the number stored as the property list tells it which
    // way to go.
    auto key = [&](std::string_view input, platform::KeyModifierFlags modifiers, std::string_view titleKey, int number) {
        auto command = makeCommand(input, modifiers, localizedString(titleKey), "sizeAction:",
            [this](platform::KeyCommand& command) { handleSizeCommand(command); });
        command->setPropertyList(platform::Value(static_cast<std::int64_t>(number)));
        commands.push_back(std::move(command));
    };
    key("+", 0, "IncreaseFontSize", 1);
    key("-", 0, "DecreaseFontSize", -1);
    // The same keys again with Shift, so that they also work on keyboard layouts where the
    // character is typed with Shift.
    key("+", platform::kKeyModifierShift, "IncreaseFontSize", 1);
    key("-", platform::kKeyModifierShift, "DecreaseFontSize", -1);
    key("0", 0, "ResetFontSize", 0);
    return commands;
}

void FontSizeViewController::handleSizeCommand(platform::KeyCommand& command)
{
    // A command without an integer is ignored, as it would otherwise fall into the default case
    // and step down.
    auto& number = command.propertyList();
    if (!number.isInteger())
        return;
    switch (number.integerValue()) {
    case 0:
        // Goes through the same action as the button, so the keyboard gets the same haptic tap and
        // the same limits.
        resetAction();
        return;
    case 1:
        plusAction();
        return;
    default:
        minusAction();
    }
}

} // namespace vu
