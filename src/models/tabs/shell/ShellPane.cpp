/*
 * Finds the pane and tab that an outside command should act on, and delays the command while
 * another screen covers the pane.
 */
#include "models/tabs/shell/ShellPane.h"

#include "models/tabs/shell/ShellTab.h"
#include "ui/shell/ResponderLookup.h"
#include "platform/ui/Application.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace vu {

ShellPane* keyWindowPane()
{
    auto* window = platform::Application::shared().keyWindow();
    auto* root = window ? window->rootViewController() : nullptr;
    if (!dynamic_cast<BrowserWindowRoot*>(root))
        return nullptr;
    // The cast gives nullptr when the root's current controller is not a ShellPane.
    return dynamic_cast<ShellPane*>(browserViewController(*root));
}

ShellTab* activeShellTab(const ShellPane& pane)
{
    auto tabs = pane.shellTabs();
    auto index = pane.activeTabIndex();
    return index >= 0 && index < static_cast<int>(tabs.size()) ? tabs[index] : nullptr;
}

void performWhenPresentable(ShellPane& pane, std::function<void(ShellPane&)> command)
{
    auto& controller = pane.viewController();
    if (!controller.presentedViewController() || pane.hasPrivacyShield()) {
        command(pane);
        return;
    }
    // The dismissal finishes later, when the pane may be gone, so the callback holds no reference
    // to it. Locking the weak pointer also keeps the controller alive while the command runs.
    std::weak_ptr<platform::ViewController> weakController = controller.sharedController();
    controller.presentedViewController()->dismiss(true, [weakController, command = std::move(command)] {
        auto controller = weakController.lock();
        if (auto* pane = dynamic_cast<ShellPane*>(controller.get()))
            command(*pane);
    });
}

} // namespace vu
