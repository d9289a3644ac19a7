// The pane's keyboard: the user's shortcuts, and the keyboard state that the shortcuts and the
// form-fill buttons follow.
#include "browser/window/BrowserViewController.h"

#include "app/ViewController.h"
#include "browser/tab/BrowserTabView.h"
#include "browser/window/KeyCommandActions.h"
#include "platform/ui/Application.h"
#include "platform/ui/KeyCommand.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "users/Settings.h"
#include "users/User.h"
#include "users/commandlists/UserKeyCommands.h"

namespace vu {

namespace {

// The shortcuts are made once per user and shared by the user's panes: a key goes to the pane
// the window's commands go to.
void performKeyAction(platform::Command& command)
{
    auto* window = platform::Application::shared().keyWindow();
    auto* root = window ? dynamic_cast<ViewController*>(window->rootViewController()) : nullptr;
    auto* pane = root ? dynamic_cast<BrowserViewController*>(root->currentPane()) : nullptr;
    if (pane)
        pane->performKeyCommand(command.propertyList());
}

} // namespace

std::vector<std::shared_ptr<platform::KeyCommand>> BrowserViewController::keyCommands()
{
    // Typing in a text field of the pane, or in the page, types: no shortcut takes the keys.
    auto* window = isViewLoaded() ? view().window() : nullptr;
    auto* responder = window ? window->firstResponder() : nullptr;
    if (dynamic_cast<platform::TextField*>(responder) || m_keyboardIsOpen)
        return {};
    if (!m_user || presentedViewController())
        return {};
    return userKeyCommands(m_user->settings(), performKeyAction);
}

void BrowserViewController::performKeyCommand(const platform::Value& propertyList)
{
    auto action = keyCommandAction(propertyList);
    if (!action)
        return;
    auto* tab = activeTab();
    if (auto* key = std::get_if<CommandKey>(&*action)) {
        performAction(key->command);
        return;
    }
    // The page's access keys are not offered yet (the tab does not report them), so none arrives.
    if (std::holds_alternative<AccessKey>(*action))
        return;
    auto& withParameter = std::get<CommandWithParameterKey>(*action);
    if (withParameter.expandsTemplate && !tab)
        return;
    performCommandWithParameter(withParameter.parameter, withParameter.command);
}

void BrowserViewController::performCommandWithParameter(const std::string& text, ToolbarItemType command)
{
    performAction(nullptr, command, { .address = platform::URL::create(text) });
}

} // namespace vu
