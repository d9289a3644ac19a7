#pragma once

#include "platform/ui/ViewController.h"
#include "ui/tables/KeyCommandControllerProtocol.h"

namespace vu {

// The base of the app's small popovers and sheets that are not lists: each takes the keyboard
// focus whenever it is about to be shown and closes on Escape or Command-W (popped from a
// navigation stack of several screens, else dismissed).
class KeyCommandViewController : public platform::ViewController, public KeyCommandControllerProtocol {
public:
    void viewWillAppear(bool animated) override;
    bool canBecomeFirstResponder() const override { return true; }
    // Escape and Command-W; subclasses add theirs after these.
    std::vector<std::shared_ptr<platform::KeyCommand>> keyCommands() override;
    void escAction();

    void activate() override;
    bool isActive() const override;

protected:
    // A command of this screen that calls `action` while the screen lives; its property list
    // carries `value`, and it takes priority over the system's own handling of the key.
    std::shared_ptr<platform::KeyCommand> makeCommand(std::string_view input, platform::KeyModifierFlags, std::string title,
        std::string actionName, std::function<void(platform::KeyCommand&)> action);
};

} // namespace vu
