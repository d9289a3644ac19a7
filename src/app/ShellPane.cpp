/*
 * Runs a command on a pane at once if nothing is presented or a privacy shield covers it, else
 * after dismissing the presented screen.
 */
#include "app/ShellPane.h"

#include "platform/ui/ViewController.h"

namespace vu {

void performWhenPresentable(ShellPane& pane, std::function<void(ShellPane&)> command)
{
    auto& controller = pane.viewController();
    if (!controller.presentedViewController() || pane.hasPrivacyShield()) {
        command(pane);
        return;
    }
    // Held weakly: a pane gone before the dismissal ends gets no command.
    std::weak_ptr<platform::ViewController> weakController = controller.sharedController();
    controller.presentedViewController()->dismiss(true, [weakController, command = std::move(command)] {
        auto controller = weakController.lock();
        if (auto* pane = dynamic_cast<ShellPane*>(controller.get()))
            command(*pane);
    });
}

} // namespace vu
