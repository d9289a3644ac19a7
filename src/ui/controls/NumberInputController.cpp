/*
 * Runs a keypad whose text field holds the working number and whose m_value is the last reading of
 * it. Pad keys and hardware key commands go through enterText, deleteCharacter and toggleSign,
 * while typing straight into the field is checked by textFieldShouldChangeCharacters; whichever of
 * these adds text asks fitsInRange first. present fills in the value, sign flag and handler before
 * showing the popover, loadView builds the keys, and viewDidLoad reads those settings. The handler
 * is called from viewDidDisappear, after one last reading of the field.
 */
#include "ui/controls/NumberInputController.h"

#include "foundation/locale/LocalizedString.h"
#include "platform/runloop/RunLoop.h"
#include "platform/ui/Button.h"
#include "platform/ui/KeyCommand.h"
#include "platform/ui/StackView.h"

#include <charconv>

namespace vu {

namespace {

constexpr platform::Size kFittingTarget { 240, 0 };
constexpr auto kDeferredUpdate = platform::RunLoop::Duration(0.1);
// Negative, so that these cannot collide with the digits 0 to 9, which share the same number slot
// in a key command.
constexpr int kReturnCommand = -1;
constexpr int kSignCommand = -2;
constexpr int kDeleteCommand = -3;

std::shared_ptr<platform::Button> makeKey(std::string title)
{
    auto key = std::make_shared<platform::Button>();
    key->setTitle(std::move(title));
    key->setBackgroundColor(platform::Color::secondarySystemBackground());
    return key;
}

std::shared_ptr<platform::StackView> makeRow(std::vector<std::shared_ptr<platform::View>> keys)
{
    auto row = std::make_shared<platform::StackView>(std::move(keys));
    row->setAxis(platform::LayoutAxis::Horizontal);
    row->setDistribution(platform::StackView::Distribution::FillEqually);
    row->setSpacing(8);
    return row;
}

// An empty text passes, which is how a deletion gets through textFieldShouldChangeCharacters.
bool isDigits(std::string_view text)
{
    return text.find_first_not_of("0123456789") == std::string_view::npos;
}

} // namespace

std::optional<std::int64_t> parseWholeNumber(std::string_view text)
{
    // std::from_chars accepts a leading minus but no plus, so a plus is dropped first: "+12" is
    // read as "12".
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    if (text.empty() || text == "-")
        return std::nullopt;
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be used up: for "12a" parsing stops at "a", so there is no result.
    // 9223372036854775808, one above the largest 64-bit value, sets the error instead.
    if (error != std::errc {} || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

bool NumberInputController::fitsInRange(std::string_view text)
{
    // parseWholeNumber gives nothing for these, yet they must be let through, or a user could not
    // clear the field or type the sign before the digits.
    if (text.empty() || text == "-" || text == "+")
        return true;
    return parseWholeNumber(text).has_value();
}

void NumberInputController::present(platform::View& anchor, platform::ViewController& presenter, std::int64_t value,
    bool hasPlusMinusKey, ResultHandler resultHandler)
{
    auto controller = std::make_shared<NumberInputController>();
    // Set before presenting, because viewDidLoad reads the value and the sign flag to fill the
    // field and choose the keys.
    controller->m_value = value;
    controller->m_hasPlusMinusKey = hasPlusMinusKey;
    controller->m_resultHandler = std::move(resultHandler);
    presentAsPopover(*controller, anchor.sharedView(), presenter, {}, true);
}

void NumberInputController::loadView()
{
    auto root = std::make_shared<platform::View>();
    auto field = std::make_shared<platform::TextField>();
    field->setTextAlignment(platform::TextAlignment::Right);
    field->traits().keyboardType = platform::KeyboardType::NumberPad;
    m_textField = field;

    // The buttons sit in views this controller holds, so a strong reference in their actions would
    // form a cycle and keep the controller alive.
    std::weak_ptr<platform::Responder> weakSelf = weak_from_this();
    auto onTap = [weakSelf](auto action) {
        return [weakSelf, action](platform::Control& sender) {
            if (auto self = std::static_pointer_cast<NumberInputController>(weakSelf.lock()))
                action(*self, static_cast<platform::Button&>(sender));
        };
    };
    std::vector<std::shared_ptr<platform::View>> rows { field };
    for (auto digits : { "123", "456", "789" }) {
        std::vector<std::shared_ptr<platform::View>> keys;
        for (char digit : std::string_view(digits)) {
            auto key = makeKey(std::string(1, digit));
            key->addAction(platform::kControlEventTouchUpInside, onTap([](auto& self, auto& key) { self.digitAction(key); }));
            keys.push_back(key);
        }
        rows.push_back(makeRow(std::move(keys)));
    }
    auto sign = makeKey("+/−");
    sign->addAction(platform::kControlEventTouchUpInside, onTap([](auto& self, auto&) { self.toggleSign(); }));
    auto zero = makeKey("0");
    zero->addAction(platform::kControlEventTouchUpInside, onTap([](auto& self, auto& key) { self.digitAction(key); }));
    auto deleteKey = makeKey("⌫");
    deleteKey->addAction(platform::kControlEventTouchUpInside, onTap([](auto& self, auto&) { self.deleteCharacter(); }));
    rows.push_back(makeRow({ sign, zero, deleteKey }));
    // Both return keys do the same; viewDidLoad hides one of them according to m_hasPlusMinusKey.
    auto shortReturn = makeKey("⏎");
    auto largeReturn = makeKey("⏎");
    for (auto& key : { shortReturn, largeReturn })
        key->addAction(platform::kControlEventTouchUpInside, onTap([](auto& self, auto&) { doneAction(self); }));
    rows.push_back(largeReturn);
    rows.push_back(shortReturn);
    m_plusMinusButton = sign;
    m_shortReturnButton = shortReturn;
    m_largeReturnButton = largeReturn;

    auto stack = std::make_shared<platform::StackView>(std::move(rows));
    stack->setAxis(platform::LayoutAxis::Vertical);
    stack->setSpacing(8);
    stack->setTranslatesAutoresizingMaskIntoConstraints(false);
    root->addSubview(stack);
    // Each edge of the stack equals the same edge of the root plus the inset, so bottom and right
    // need -10 to end up inside.
    for (auto [attribute, inset] : { std::pair { platform::LayoutAttribute::Top, 10.0 }, { platform::LayoutAttribute::Left, 10.0 },
             { platform::LayoutAttribute::Bottom, -10.0 }, { platform::LayoutAttribute::Right, -10.0 } }) {
        platform::LayoutConstraint::make(*stack, attribute, platform::LayoutRelation::Equal, root.get(), attribute, 1, inset)
            ->setActive(true);
    }
    for (auto& row : stack->arrangedSubviews()) {
        platform::LayoutConstraint::make(*row, platform::LayoutAttribute::Height, platform::LayoutRelation::Equal, nullptr,
            platform::LayoutAttribute::NotAnAttribute, 1, 44)
            ->setActive(true);
    }
    setView(root);
}

void NumberInputController::viewDidLoad()
{
    KeyCommandViewController::viewDidLoad();
    largeReturnButton()->setHidden(m_hasPlusMinusKey);
    shortReturnButton()->setHidden(!m_hasPlusMinusKey);
    plusMinusButton()->setHidden(!m_hasPlusMinusKey);
    textField()->setText(std::to_string(m_value));
    textField()->setDelegate(std::static_pointer_cast<NumberInputController>(sharedController()));
    std::function<void(platform::View&)> round = [&](platform::View& view) {
        for (auto& subview : view.subviews()) {
            if (auto* button = dynamic_cast<platform::Button*>(subview.get()))
                button->setCornerRadius(8);
            else if (dynamic_cast<platform::StackView*>(subview.get()))
                round(*subview);
        }
    };
    round(view());
    setPreferredContentSize(*defaultPreferredContentSize());
}

void NumberInputController::viewDidAppear(bool animated)
{
    KeyCommandViewController::viewDidAppear(animated);
    // The pad opens on a value to be replaced: its text is selected, so the first key typed, on
    // the pad or on the keyboard, takes its place, and the keys after it go where it went.
    auto& field = *textField();
    // Without focus nothing is selected and enterText appends instead: 42 followed by the key 7
    // gives 427, where the selected text would have become 7.
    if (field.becomeFirstResponder())
        field.setSelectedRange({ 0, field.text().size() });
}

// Asks the layout for a size near 240 wide with the height left to the content; view() is not
// const, hence the cast.
std::optional<platform::Size> NumberInputController::defaultPreferredContentSize() const
{
    auto& root = const_cast<NumberInputController*>(this)->view();
    return root.systemLayoutSizeFitting(kFittingTarget, platform::kLayoutPriorityDefaultHigh, platform::kLayoutPriorityDefaultLow);
}

void NumberInputController::updateValue()
{
    m_value = parseWholeNumber(textField()->text()).value_or(0);
}

void NumberInputController::setFieldText(std::string text)
{
    textField()->setText(std::move(text));
    updateValue();
}

// The result is worked out on a copy first, so a refused key changes neither the field nor
// m_value. With "128" and the middle digit selected, key 5 gives "158"; key 5 before the minus of
// "-12" gives "5-12", which does not parse and is refused.
void NumberInputController::enterText(std::string_view keyText)
{
    auto& field = *textField();
    std::string text = field.text();
    auto range = field.selectedRange();
    if (field.isEditing())
        text.replace(range.location, range.length, keyText);
    else
        text += keyText;
    // A digit that would carry the number out of range is refused.
    if (!fitsInRange(text))
        return;
    if (field.isEditing()) {
        field.replace(range, keyText);
        updateValue();
        return;
    }
    setFieldText(std::move(text));
}

// When the field is not being edited, the last character goes: "-5" becomes "-", which stays in
// the field while m_value reads 0. An empty field stays empty.
void NumberInputController::deleteCharacter()
{
    auto& field = *textField();
    if (field.isEditing()) {
        field.deleteBackward();
        updateValue();
        return;
    }
    auto text = field.text();
    if (!text.empty())
        text.pop_back();
    setFieldText(std::move(text));
}

// Works on the text, not on m_value, so an empty field becomes "-" and waits for digits. The check
// matters at the low end of the range: "-9223372036854775808" has no positive counterpart in 64
// bits, so there the sign stays.
void NumberInputController::toggleSign()
{
    auto text = textField()->text();
    if (text.starts_with('-'))
        text.erase(0, 1);
    else
        text.insert(0, "-");
    if (fitsInRange(text))
        setFieldText(std::move(text));
}

// The key's title is the text entered, so 0 to 9 share this one action; changing a title changes
// what is typed.
void NumberInputController::digitAction(platform::Button& key)
{
    if (auto title = key.title(platform::ControlState::Normal); title && !title->empty())
        enterText(*title);
}

bool NumberInputController::textFieldShouldChangeCharacters(platform::TextField& field, platform::TextRange range, std::string_view replacement)
{
    bool allowed = isDigits(replacement);
    if (!allowed) {
        allowed = m_hasPlusMinusKey && range.location == 0 && replacement == "-" && !field.text().starts_with('-');
    }
    if (!allowed)
        return false;
    // The change is tried on a copy: "12" with range {1, 1} and "345" gives "1345".
    auto text = field.text();
    text.replace(range.location, range.length, replacement);
    if (!fitsInRange(text))
        return false;
    // The field still holds the old text until this returns true, so reading it now would miss the
    // change; the timer reads it shortly after, and another keystroke replaces m_updateTimer.
    std::weak_ptr<platform::Responder> weakSelf = weak_from_this();
    m_updateTimer = platform::RunLoop::main().scheduleTimer(kDeferredUpdate, [weakSelf] {
        if (auto self = std::static_pointer_cast<NumberInputController>(weakSelf.lock()))
            self->updateValue();
    });
    return true;
}

bool NumberInputController::textFieldShouldReturn(platform::TextField& field)
{
    field.resignFirstResponder();
    doneAction(*this);
    return false;
}

std::vector<std::shared_ptr<platform::KeyCommand>> NumberInputController::keyCommands()
{
    auto commands = KeyCommandViewController::keyCommands();
    // While the field is being edited it takes typed keys itself, so commands for the same keys
    // would compete with it.
    if (textField() && textField()->isEditing())
        return commands;
    auto key = [&](std::string_view input, std::string title, int number) {
        auto command = makeCommand(input, 0, std::move(title), "keyAction:", [this](platform::KeyCommand& command) {
            handleKeyCommand(command);
        });
        command->setPropertyList(platform::Value(static_cast<std::int64_t>(number)));
        commands.push_back(command);
    };
    for (int digit = 0; digit <= 9; ++digit)
        key(std::to_string(digit), std::to_string(digit), digit);
    key("\n", "Return", kReturnCommand);
    key("\r", "Return", kReturnCommand);
    // Without a sign key the number cannot become negative, from the keyboard either.
    if (m_hasPlusMinusKey)
        key("-", "-", kSignCommand);
    key("\b", "Delete", kDeleteCommand);
    return commands;
}

void NumberInputController::handleKeyCommand(platform::KeyCommand& command)
{
    auto& value = command.propertyList();
    if (!value.isInteger())
        return;
    switch (auto number = value.integerValue()) {
    case kReturnCommand:
        doneAction(*this);
        return;
    case kSignCommand:
        toggleSign();
        return;
    case kDeleteCommand:
        deleteCharacter();
        return;
    default:
        enterText(std::to_string(number));
    }
}

void NumberInputController::viewDidDisappear(bool animated)
{
    KeyCommandViewController::viewDidDisappear(animated);
    // A change typed just before closing may still be waiting for its deferred update, so the
    // field is read once more before reporting.
    updateValue();
    if (m_resultHandler)
        m_resultHandler(m_value);
}

} // namespace vu
