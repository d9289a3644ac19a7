#pragma once

#include "ui/controls/KeyCommandViewController.h"

#include <functional>
#include <memory>
#include <vector>

namespace platform {
class Button;
class Label;
}

namespace vu {

// The page text-size popover: the size in percent (20 to 600) with smaller, larger and reset
// keys, a menu of preset sizes on the value, and "+", "-" and "0" from the keyboard. Every new
// size goes to the changed handler at once.
class FontSizeViewController : public KeyCommandViewController {
public:
    using ChangedHandler = std::function<void(int)>;
    static constexpr int kMinimum = 20;
    static constexpr int kMaximum = 600;

    static std::shared_ptr<FontSizeViewController> make(int value, ChangedHandler);

    platform::Label* label() const { return m_label.lock().get(); }
    platform::Button* minusButton() const { return m_minusButton.lock().get(); }
    platform::Button* plusButton() const { return m_plusButton.lock().get(); }
    platform::Button* resetButton() const { return m_resetButton.lock().get(); }
    int value() const { return m_value; }
    const std::vector<int>& values() const { return m_values; }

    void setValue(int);
    void showValuesMenu();
    // A size command by its number: 0 resets, 1 steps up, anything else steps down.
    void handleSizeCommand(platform::KeyCommand&);
    void minusAction();
    void plusAction();
    void resetAction();

    // The next size up and down from a value.
    static int largerSize(int value);
    static int smallerSize(int value);

    void loadView() override;
    void viewDidLoad() override;
    std::vector<std::shared_ptr<platform::KeyCommand>> keyCommands() override;

private:
    std::weak_ptr<platform::Label> m_label;
    std::weak_ptr<platform::Button> m_minusButton;
    std::weak_ptr<platform::Button> m_plusButton;
    std::weak_ptr<platform::Button> m_resetButton;
    int m_value { 100 };
    std::vector<int> m_values { 25, 50, 75, 90, 100, 125, 150, 175, 200, 250, 300, 400, 500, 600 };
    ChangedHandler m_changedHandler;
};

} // namespace vu
