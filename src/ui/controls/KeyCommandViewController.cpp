/*
 * Gives a screen the keyboard focus as it is about to appear and offers Escape and Command-W as
 * ways to close it. Both commands are built by makeCommand, which ties their actions to the life
 * of the screen, and both end in escAction.
 */
#include "ui/controls/KeyCommandViewController.h"

#include "foundation/locale/LocalizedString.h"
#include "platform/ui/KeyCommand.h"
#include "ui/tables/ViewControllerPresentation.h"

namespace vu {

void KeyCommandViewController::viewWillAppear(bool animated)
{
    ViewController::viewWillAppear(animated);
    becomeFirstResponder();
}

std::shared_ptr<platform::KeyCommand> KeyCommandViewController::makeCommand(std::string_view input,
    platform::KeyModifierFlags modifiers, std::string title, std::string actionName,
    std::function<void(platform::KeyCommand&)> action)
{
    std::weak_ptr<platform::Responder> weakSelf = weak_from_this();
    auto command = platform::KeyCommand::make(input, modifiers, std::move(title), std::move(actionName),
        [weakSelf, action = std::move(action)](platform::Command& command) {
            // The lock keeps the screen alive until the action returns, even when the action
            // closes it; once the screen is gone the command does nothing.
            if (auto self = weakSelf.lock())
                action(static_cast<platform::KeyCommand&>(command));
        });
    command->setWantsPriorityOverSystemBehavior(true);
    return command;
}

std::vector<std::shared_ptr<platform::KeyCommand>> KeyCommandViewController::keyCommands()
{
    // Capturing the bare pointer is enough here, because makeCommand's wrapper runs this only
    // while it holds the screen.
    auto close = [this](platform::KeyCommand&) { escAction(); };
    return {
        makeCommand(platform::kKeyInputEscape, 0, localizedString("Cancel"), "escAction:", close),
        makeCommand("w", platform::kKeyModifierCommand, localizedString("Cancel"), "escAction:", close),
    };
}

void KeyCommandViewController::escAction()
{
    closeViewController(*this);
}

void KeyCommandViewController::activate()
{
    becomeFirstResponder();
}

bool KeyCommandViewController::isActive() const
{
    return isFirstResponder();
}

} // namespace vu
