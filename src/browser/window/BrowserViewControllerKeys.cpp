// The pane's keyboard: the user's shortcuts and the page's access keys, and the keyboard state
// that the shortcuts and the form-fill buttons follow.
#include "browser/window/BrowserViewController.h"

#include "browser/tab/AppURLTemplate.h"
#include "browser/tab/BrowserTabView.h"
#include "browser/window/KeyCommandActions.h"
#include "foundation/locale/LocalizedString.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/KeyCommand.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "users/Settings.h"
#include "users/User.h"
#include "users/commandlists/UserKeyCommands.h"

#include <algorithm>

namespace vu {

namespace {

// The shortcuts are made once per user and shared by the user's panes: a key goes to the pane
// the window's commands go to.
BrowserViewController* keyWindowPane()
{
    auto* window = platform::Application::shared().keyWindow();
    auto* root = window ? dynamic_cast<BrowserWindowRoot*>(window->rootViewController()) : nullptr;
    return root ? dynamic_cast<BrowserViewController*>(root->currentBrowserPane()) : nullptr;
}

void performKeyAction(platform::Command& command)
{
    if (auto* pane = keyWindowPane())
        pane->performKeyCommand(command.propertyList());
}

void performScreenFullscreenKey(platform::Command&)
{
    if (auto* pane = keyWindowPane())
        pane->toggleScreenFullscreen();
}

// The page's access key as the pane offers it: the tab's command, answered by the pane.
std::shared_ptr<platform::KeyCommand> offeredAccessKey(const platform::KeyCommand& key)
{
    auto offered = platform::KeyCommand::make(key.input(), key.modifierFlags(), key.title(), key.actionName(), performKeyAction);
    offered->setPropertyList(key.propertyList());
    offered->setWantsPriorityOverSystemBehavior(key.wantsPriorityOverSystemBehavior());
    return offered;
}

// The keys every browser on the desktop answers, behind the user's own shortcuts: a key the
// user gave a command keeps it. The mouse's back and forward buttons come as Alt+Left and
// Alt+Right.
struct DesktopKey {
    std::string input;
    platform::KeyModifierFlags modifiers;
    ToolbarItemType command;
    // Keys that type nothing work while a field has the focus too.
    bool whileTyping;
    // F11 makes the window fill the screen too, as the desktop's browsers do; the command's own
    // fullscreen mode leaves the window as it is.
    bool fillsScreen { false };
    // The key whose command this one does where that key has one: Ctrl+= is Ctrl++ without
    // Shift, so that the zoom keys act on one thing (the standard shortcuts' text size, or the
    // page's zoom) and each undoes the other.
    std::string_view sameAs {};
};

std::vector<DesktopKey> desktopKeys(bool isFullscreen)
{
    using T = ToolbarItemType;
    constexpr auto command = platform::kKeyModifierCommand;
    std::vector<DesktopKey> keys {
        { platform::keyInputFunctionKey(5), 0, T::reload, true },
        { platform::keyInputFunctionKey(11), 0, T::fullscreen, true, true },
        { std::string(platform::kKeyInputLeftArrow), platform::kKeyModifierAlternate, T::back, false },
        { std::string(platform::kKeyInputRightArrow), platform::kKeyModifierAlternate, T::forward, false },
        { "+", command, T::zoomIn, false },
        { "=", command, T::zoomIn, false, false, "+" },
        { "-", command, T::zoomOut, false },
    };
    // Escape leaves fullscreen; otherwise it is the page's.
    if (isFullscreen)
        keys.push_back({ std::string(platform::kKeyInputEscape), 0, T::normalMode, true });
    return keys;
}

void appendDesktopKeys(std::vector<std::shared_ptr<platform::KeyCommand>>& commands, bool isFullscreen, bool isTyping)
{
    for (auto& key : desktopKeys(isFullscreen)) {
        if (isTyping && !key.whileTyping)
            continue;
        bool taken = std::ranges::any_of(commands, [&](auto& command) { return command->matches(key.input, key.modifiers); });
        if (taken)
            continue;
        auto followed = key.sameAs.empty() ? commands.end()
                                           : std::ranges::find_if(commands, [&](auto& command) { return command->matches(key.sameAs, key.modifiers); });
        if (followed != commands.end()) {
            auto& same = **followed;
            auto made = platform::KeyCommand::make(key.input, key.modifiers, same.title(), same.actionName(), same.handler());
            made->setPropertyList(same.propertyList());
            commands.push_back(std::move(made));
            continue;
        }
        platform::Dictionary entry { { "type", key.command.rawValue() }, { "key", key.input },
            { "modifiers", static_cast<std::int64_t>(key.modifiers) } };
        if (auto made = makeUserKeyCommand(entry, key.fillsScreen ? performScreenFullscreenKey : performKeyAction))
            commands.push_back(std::move(made));
    }
}

} // namespace

std::vector<std::shared_ptr<platform::KeyCommand>> BrowserViewController::keyCommands()
{
    // A page's question leaves the window's keys working (the one to the address bar among them).
    auto* presented = presentedViewController();
    auto* question = dynamic_cast<platform::AlertController*>(presented);
    if (!m_user || (presented && !(question && !question->holdsWindow())))
        return {};
    // Typing in a text field of the pane, or in the page, types: only keys that type nothing
    // act.
    auto* window = isViewLoaded() ? view().window() : nullptr;
    auto* responder = window ? window->firstResponder() : nullptr;
    if (dynamic_cast<platform::TextField*>(responder) || m_keyboardIsOpen) {
        std::vector<std::shared_ptr<platform::KeyCommand>> commands;
        appendDesktopKeys(commands, m_fullscreenMode, true);
        return commands;
    }
    auto commands = userKeyCommands(m_user->settings(), performKeyAction);
    appendDesktopKeys(commands, m_fullscreenMode, false);
    // Ctrl+0 gives the page its own size again; the command set has no command for it.
    if (!std::ranges::any_of(commands, [](auto& command) { return command->matches("0", platform::kKeyModifierCommand); })) {
        commands.push_back(platform::KeyCommand::make("0", platform::kKeyModifierCommand, localizedString("ActualSize"), "resetZoom",
            [weak = weakPane()](platform::Command&) {
                auto pane = weak.lock();
                if (auto* tab = pane ? pane->activeTab() : nullptr)
                    tab->resetZoom();
            }));
    }
    auto* tab = activeTab();
    if (tab && tab->accessKeyCommands() && m_user->settings().boolForKey("accessKeySupport")) {
        for (auto& key : *tab->accessKeyCommands())
            commands.push_back(offeredAccessKey(*key));
    }
    return commands;
}

void BrowserViewController::takeUnclaimedKeys()
{
    // Keys go up the chain from the window's first responder: with none, the shortcuts and the
    // page's access keys would never reach a pane.
    auto* window = isViewLoaded() ? view().window() : nullptr;
    if (window && !window->firstResponder())
        becomeFirstResponder();
}

void BrowserViewController::performKeyCommand(const platform::Value& propertyList)
{
    auto action = keyCommandAction(propertyList);
    if (!action)
        return;
    auto* tab = activeTab();
    if (auto* access = std::get_if<AccessKey>(&*action)) {
        if (tab)
            tab->triggerAccessKey(access->key);
        return;
    }
    if (auto* key = std::get_if<CommandKey>(&*action)) {
        if (tab)
            tab->showCommandFeedback(key->command);
        performAction(key->command);
        return;
    }
    auto& withParameter = std::get<CommandWithParameterKey>(*action);
    if (tab)
        tab->showCommandFeedback(withParameter.command);
    if (!withParameter.expandsTemplate) {
        performCommandWithParameter(withParameter.parameter, withParameter.command);
        return;
    }
    if (!tab)
        return;
    if (!tab->url()) {
        performCommandWithParameter(withParameter.parameter, withParameter.command);
        return;
    }
    // The parameter is a template of the page: its address, title and selected text.
    tab->textSelection([weak = weakPane(), weakTab = tab->weakTab(), withParameter](
                           std::optional<std::string> selection) {
        auto pane = weak.lock();
        auto tab = weakTab.lock();
        if (!pane || !tab)
            return;
        auto filled = expandAppURLTemplate(withParameter.parameter, tab->url(), tab->title(), selection.value_or(""));
        pane->performCommandWithParameter(filled, withParameter.command);
    });
}

void BrowserViewController::performCommandWithParameter(const std::string& text, ToolbarItemType command)
{
    performAction(nullptr, command, { .address = platform::URL::create(text), .text = text });
}

} // namespace vu
