#pragma once

#include "platform/ui/TextField.h"
#include "ui/controls/KeyCommandViewController.h"
#include "ui/tables/ViewControllerPresentation.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

namespace platform {
class Button;
class Timer;
}

namespace vu {

// A numeric keypad popover that edits one whole number, with an optional sign key. Every way
// of closing it reports the number shown at that moment; there is no separate cancel.
class NumberInputController : public KeyCommandViewController, public platform::TextFieldDelegate, public PopoverContent {
public:
    using ResultHandler = std::function<void(std::int64_t)>;

    static void present(platform::View& anchor, platform::ViewController& presenter, std::int64_t value,
        bool hasPlusMinusKey, ResultHandler);

    platform::TextField* textField() const { return m_textField.lock().get(); }
    platform::Button* plusMinusButton() const { return m_plusMinusButton.lock().get(); }
    platform::Button* shortReturnButton() const { return m_shortReturnButton.lock().get(); }
    platform::Button* largeReturnButton() const { return m_largeReturnButton.lock().get(); }
    std::int64_t value() const { return m_value; }
    bool hasPlusMinusKey() const { return m_hasPlusMinusKey; }

    // The field's text read as a whole number: an optional sign, then digits; anything else,
    // a lone sign or a number out of range reads as 0.
    void updateValue();
    // A key's text at the insertion point while editing, else at the end.
    void enterText(std::string_view);
    void deleteCharacter();
    void toggleSign();
    void digitAction(platform::Button&);
    // Runs a key command by its number: a digit, -1 Return, -2 the sign, -3 delete.
    void handleKeyCommand(platform::KeyCommand&);

    void loadView() override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    std::vector<std::shared_ptr<platform::KeyCommand>> keyCommands() override;
    std::optional<platform::Size> defaultPreferredContentSize() const override;

    bool textFieldShouldChangeCharacters(platform::TextField&, platform::TextRange, std::string_view) override;
    bool textFieldShouldReturn(platform::TextField&) override;

private:
    // Whether the text may stand in the field: it reads as a number in range, or is empty or
    // a lone sign on the way to one.
    static bool fitsInRange(std::string_view text);
    void setFieldText(std::string);

    std::weak_ptr<platform::TextField> m_textField;
    std::weak_ptr<platform::Button> m_plusMinusButton;
    std::weak_ptr<platform::Button> m_shortReturnButton;
    std::weak_ptr<platform::Button> m_largeReturnButton;
    ResultHandler m_resultHandler;
    bool m_hasPlusMinusKey { false };
    std::int64_t m_value { 0 };
    std::unique_ptr<platform::Timer> m_updateTimer;
};

// Reads a whole number as the keypad shows it: an optional "+" or "-", then decimal digits.
std::optional<std::int64_t> parseWholeNumber(std::string_view);

} // namespace vu
